/*
 * Keeps the simulated phone's state in plain members and logs the app's requests as text in
 * m_calls. Window, bar and task calls take effect at once, while a permission request ends in
 * answer(), which posts the state change, the listener and the callback to the runtime. A request
 * left open waits in m_pending until answerPendingRequest() or the presenter's answer takes it
 * out, whichever comes first. Work that may run later holds a weak pointer to m_alive and does
 * nothing once the profile is gone.
 */
#include "platform/android/AndroidProfile.h"

#include "platform/runtime/Runtime.h"

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {

std::string hex(std::uint32_t value)
{
    // "0x", eight digits and the terminator take 11 bytes, so any 32-bit value fits.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

std::string hexColour(std::int32_t argb)
{
    // The cast keeps the bit pattern, so opaque black, -16777216 as a signed number, prints as
    // 0xFF000000.
    return hex(static_cast<std::uint32_t>(argb));
}

} // namespace

AndroidProfile::AndroidProfile(Runtime& runtime) : m_runtime(runtime) {}

AndroidProfile::~AndroidProfile() = default;

PermissionState AndroidProfile::permissionState(const std::string& permission) const
{
    // Tested before the map, so it outranks a stored state: at level 32 a stored Denied still
    // reads as Granted, and shows again once the level is 33.
    if (permission == postNotifications && m_sdkLevel < notificationPermissionLevel)
        return PermissionState::Granted;
    auto found = m_permissions.find(permission);
    return found == m_permissions.end() ? PermissionState::NotAsked : found->second;
}

bool AndroidProfile::hasPermission(const std::string& permission) const
{
    return permissionState(permission) == PermissionState::Granted;
}

void AndroidProfile::setPermissionState(const std::string& permission, PermissionState state)
{
    // Takes effect before this method returns, unlike answer(), and the listener is called even
    // when the state stays the same.
    m_permissions[permission] = state;
    if (m_stateListener)
        m_stateListener(permission, state);
}

void AndroidProfile::requestPermission(const std::string& permission, PermissionCallback onGranted,
                                       PermissionCallback onDenied)
{
    m_calls.push_back("requestPermission " + permission);
    PendingRequest request{m_nextRequestId++, permission, std::move(onGranted), std::move(onDenied)};
    // Even this case goes through answer(), so neither callback runs inside requestPermission().
    if (hasPermission(permission)) {
        answer(std::move(request), true);
        return;
    }
    // A permission denied earlier counts and prompts again; only a granted one skips this.
    ++m_promptCount;
    if (m_answer == PermissionAnswer::Wait) {
        // The id is copied before the request is moved away. The request is stored before the
        // presenter runs, so a presenter that answers at once still finds it.
        const int id = request.id;
        m_pending.push_back(std::move(request));
        if (m_presenter) {
            m_presenter(permission, [this, alive = std::weak_ptr<const bool>(m_alive), id](bool granted) {
                if (alive.lock())
                    answerRequest(id, granted);
            });
        }
    } else
        answer(std::move(request), m_answer == PermissionAnswer::Grant);
}

bool AndroidProfile::isRequestPending() const
{
    return !m_pending.empty();
}

bool AndroidProfile::answerPendingRequest(bool granted)
{
    if (m_pending.empty())
        return false;
    // New requests go to the back, so the front is the oldest. It is moved out before erase()
    // destroys its slot.
    PendingRequest request = std::move(m_pending.front());
    m_pending.erase(m_pending.begin());
    answer(std::move(request), granted);
    return true;
}

// A prompt answered after answerPendingRequest() took its request finds
// nothing left to answer.
void AndroidProfile::answerRequest(int id, bool granted)
{
    auto found = std::find_if(m_pending.begin(), m_pending.end(),
                              [id](const PendingRequest& request) { return request.id == id; });
    if (found == m_pending.end())
        return;
    PendingRequest request = std::move(*found);
    m_pending.erase(found);
    answer(std::move(request), granted);
}

// The state changes and the callback runs together in the next frame, as
// when the user taps the system prompt while the app keeps running.
void AndroidProfile::answer(PendingRequest request, bool granted)
{
    // Until this runs, permissionState() gives the old value, so another request made before then
    // prompts again.
    m_runtime.post([this, alive = std::weak_ptr<const bool>(m_alive), request = std::move(request), granted] {
        if (!alive.lock())
            return;
        const PermissionState state = granted ? PermissionState::Granted : PermissionState::Denied;
        // Written first, so the listener and the callback both see the new state if they ask for
        // it.
        m_permissions[request.permission] = state;
        if (m_stateListener)
            m_stateListener(request.permission, state);
        const PermissionCallback& callback = granted ? request.onGranted : request.onDenied;
        if (callback)
            callback(request.permission);
    });
}

void AndroidProfile::addWindowFlags(std::uint32_t flags)
{
    m_calls.push_back("addFlags " + hex(flags));
    m_windowFlags |= flags;
}

void AndroidProfile::clearWindowFlags(std::uint32_t flags)
{
    m_calls.push_back("clearFlags " + hex(flags));
    // Bits that are not set stay unaffected: clearing 0x00000400 from 0x80000400 leaves
    // 0x80000000.
    m_windowFlags &= ~flags;
}

void AndroidProfile::setStatusBarColour(std::int32_t argb)
{
    m_calls.push_back("setStatusBarColor " + hexColour(argb));
    m_statusBarColour = argb;
}

void AndroidProfile::setNavigationBarColour(std::int32_t argb)
{
    m_calls.push_back("setNavigationBarColor " + hexColour(argb));
    m_navigationBarColour = argb;
}

void AndroidProfile::installApp(std::string packageName, Image icon)
{
    m_packageName = std::move(packageName);
    m_appIcon = std::move(icon);
}

std::optional<Image> AndroidProfile::applicationIcon(const std::string& package) const
{
    // Before installApp() both names could be empty and match; the missing icon still gives none.
    if (!m_appIcon || package != m_packageName)
        return std::nullopt;
    return m_appIcon;
}

void AndroidProfile::setTaskDescription(TaskDescription description)
{
    // The text is built while description is whole; it is moved into the member at the end.
    std::string icon = description.icon.empty() ? "no icon"
                                                : "icon " + std::to_string(description.icon.width) + "x" +
                                                      std::to_string(description.icon.height);
    m_calls.push_back("setTaskDescription \"" + description.label + "\" " + icon + " " +
                      hexColour(description.primaryColour));
    m_taskDescription = std::move(description);
}

} // namespace platform
