#pragma once
// A simulated Android device for the parts of the app that talk to Android
// directly: the SDK level, the installed app (its package name and launcher
// icon), runtime permissions (the notification one in particular), the
// window flags, the system bar colours and the entry in the recent-apps
// list. It answers as a phone would and records what the
// app asked, in order, for tests and tours to read.
//
// Permission requests are answered with the answer set beforehand, through
// the runtime in step 1 of the next frame; with PermissionAnswer::Wait the
// request stays open until answerPendingRequest(), or until the user
// answers the system prompt that a prompt presenter shows for it (the app
// host draws it as a dialog, so a tour or the window answers it like any
// other). Main thread only.

#include "platform/image/Image.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Runtime;

enum class PermissionState {
    NotAsked,
    Granted,
    Denied,
};

enum class PermissionAnswer {
    Grant,
    Deny,
    Wait, // the system prompt stays up until answerPendingRequest()
};

// Values of android.view.WindowManager$LayoutParams.
namespace windowFlags {
constexpr std::uint32_t fullScreen = 0x00000400;              // FLAG_FULLSCREEN
constexpr std::uint32_t forceNotFullScreen = 0x00000800;      // FLAG_FORCE_NOT_FULLSCREEN
constexpr std::uint32_t drawsSystemBarBackgrounds = 0x80000000; // FLAG_DRAWS_SYSTEM_BAR_BACKGROUNDS
} // namespace windowFlags

struct TaskDescription {
    std::string label;
    Image icon;                     // the bitmap shown with the entry; empty for none
    std::int32_t primaryColour = 0; // ARGB, as Android takes it
    bool operator==(const TaskDescription&) const = default;
};

class AndroidProfile {
public:
    static constexpr const char* postNotifications = "android.permission.POST_NOTIFICATIONS";
    // Android 13, the first level that asks for the notification permission.
    static constexpr int notificationPermissionLevel = 33;

    using PermissionCallback = std::function<void(const std::string& permission)>;
    // Shows the system prompt of an open request; calling `answer` (once)
    // answers that request.
    using PromptPresenter =
        std::function<void(const std::string& permission, std::function<void(bool granted)> answer)>;

    explicit AndroidProfile(Runtime& runtime);
    ~AndroidProfile();
    AndroidProfile(const AndroidProfile&) = delete;
    AndroidProfile& operator=(const AndroidProfile&) = delete;

    // android.os.Build.VERSION.SDK_INT; 33 unless a test or tour sets it.
    int sdkLevel() const { return m_sdkLevel; }
    void setSdkLevel(int level) { m_sdkLevel = level; }

    // --- The installed app -----------------------------------------------------
    // What the package manager knows of the app: installed under
    // `packageName`, with `icon` as its launcher icon.
    void installApp(std::string packageName, Image icon);
    // getPackageName().
    const std::string& packageName() const { return m_packageName; }
    // getPackageManager().getApplicationIcon(package).getBitmap(); none for
    // a package that is not installed.
    std::optional<Image> applicationIcon(const std::string& package) const;

    // --- Permissions ------------------------------------------------------
    // Below level 33 the notification permission is granted at install,
    // so it reads as granted and a request is granted without a prompt.
    PermissionState permissionState(const std::string& permission) const;
    bool hasPermission(const std::string& permission) const;
    // A granted permission is answered granted without a prompt; otherwise
    // the prompt is shown (counted in promptCount) and answered as set.
    void requestPermission(const std::string& permission, PermissionCallback onGranted, PermissionCallback onDenied);

    void setPermissionAnswer(PermissionAnswer answer) { m_answer = answer; }
    // Used for requests left open by PermissionAnswer::Wait; none by default.
    void setPromptPresenter(PromptPresenter presenter) { m_presenter = std::move(presenter); }
    // Runs whenever a permission's state changes (an answered prompt or
    // setPermissionState), so the host can keep it between runs as a phone
    // does.
    using PermissionStateListener = std::function<void(const std::string& permission, PermissionState state)>;
    void setPermissionStateListener(PermissionStateListener listener) { m_stateListener = std::move(listener); }
    // Sets a state directly, as if the user had changed it in the settings.
    void setPermissionState(const std::string& permission, PermissionState state);
    bool isRequestPending() const;
    // Answers the oldest open request. Returns false when none is open.
    bool answerPendingRequest(bool granted);
    int promptCount() const { return m_promptCount; }

    // --- Window, bars, recent apps ------------------------------------------
    void addWindowFlags(std::uint32_t flags);
    void clearWindowFlags(std::uint32_t flags);
    std::uint32_t windowFlags() const { return m_windowFlags; }
    void setStatusBarColour(std::int32_t argb);
    void setNavigationBarColour(std::int32_t argb);
    std::optional<std::int32_t> statusBarColour() const { return m_statusBarColour; }
    std::optional<std::int32_t> navigationBarColour() const { return m_navigationBarColour; }
    void setTaskDescription(TaskDescription description);
    std::optional<TaskDescription> taskDescription() const { return m_taskDescription; }

    // Everything the app asked, one line per call, e.g.
    // "clearFlags 0x00000400", "setStatusBarColor 0xFF000000",
    // "setTaskDescription \"Brazzly\" icon 192x192 0xFF000000",
    // "requestPermission android.permission.POST_NOTIFICATIONS".
    const std::vector<std::string>& calls() const { return m_calls; }

private:
    struct PendingRequest {
        int id = 0;
        std::string permission;
        PermissionCallback onGranted;
        PermissionCallback onDenied;
    };

    void answer(PendingRequest request, bool granted);
    void answerRequest(int id, bool granted);

    Runtime& m_runtime;
    int m_sdkLevel = 33;
    std::string m_packageName;
    std::optional<Image> m_appIcon;
    PermissionAnswer m_answer = PermissionAnswer::Wait;
    std::map<std::string, PermissionState> m_permissions;
    std::vector<PendingRequest> m_pending;
    PromptPresenter m_presenter;
    PermissionStateListener m_stateListener;
    int m_nextRequestId = 1;
    int m_promptCount = 0;
    std::uint32_t m_windowFlags = windowFlags::fullScreen;
    std::optional<std::int32_t> m_statusBarColour;
    std::optional<std::int32_t> m_navigationBarColour;
    std::optional<TaskDescription> m_taskDescription;
    std::vector<std::string> m_calls;
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace platform
