/*
 * Simulates the system's side of each request: it records an intent, then answers from values set
 * beforehand. Callbacks are posted to the runtime with their answer, and the waiting forms are
 * built on the callback forms through a shared slot. The in-app browser is just an open flag, an
 * address and options. Refused requests return before anything is recorded or changed.
 */
#include "platform/system/SystemServices.h"

#include "platform/base/WebAddress.h"

#include "platform/runtime/DebugLog.h"
#include "platform/runtime/Runtime.h"

#include <memory>
#include <optional>

namespace platform {

namespace {

Intent intentOf(IntentKind kind)
{
    Intent intent;
    intent.kind = kind;
    return intent;
}

} // namespace

// The opener is built from m_settings, not from the moved-from parameter, so m_settings must stay
// declared before m_opener.
SystemServices::SystemServices(Runtime& runtime, SystemSettings settings)
    : m_runtime(runtime), m_settings(std::move(settings)), m_opener(m_settings.openerProgram)
{
}

void SystemServices::openAddress(const std::string& address)
{
    if (!DesktopOpener::isOpenable(address)) {
        debugLog("SystemServices: not opened, only http, https and mailto addresses are: " + address);
        return;
    }
    Intent intent = intentOf(IntentKind::OpenAddress);
    intent.address = address;
    // The opener runs before the intent is recorded so that the entry can carry the outcome. With
    // the setting off, no opener found or a failed start, the address is still logged, with
    // handedToDesktop false.
    if (m_settings.useDesktopOpener && m_opener.isAvailable()) {
        auto status = m_opener.open(address);
        intent.handedToDesktop = status.ok();
        if (!status)
            debugLog("SystemServices: " + status.errorText());
    }
    m_log.record(std::move(intent));
}

void SystemServices::composeEmail(EmailDraft draft)
{
    Intent intent = intentOf(IntentKind::ComposeEmail);
    intent.email = std::move(draft);
    m_log.record(std::move(intent));
}

void SystemServices::share(ShareRequest request, std::function<void(ShareResult)> onDone)
{
    Intent intent = intentOf(IntentKind::Share);
    intent.share = std::move(request);
    m_log.record(std::move(intent));
    // The result is copied now, so a later setShareResult affects only later shares.
    if (onDone)
        m_runtime.post([onDone = std::move(onDone), result = m_shareResult] { onDone(result); });
}

void SystemServices::requestReview(std::function<void(Result<ReviewFlow>)> onAnswer)
{
    m_log.record(intentOf(IntentKind::RequestReview));
    if (!onAnswer)
        return;
    // An id is used up only when the request succeeds: the first successful one gets 1, the next
    // 2, and failures in between leave no gap. The answer is fixed here, before the callback is
    // posted.
    Result<ReviewFlow> answer = m_reviewRequestAnswer.ok() ? Result<ReviewFlow>(ReviewFlow{m_nextReviewFlow++})
                                                           : Result<ReviewFlow>(m_reviewRequestAnswer.error());
    m_runtime.post([onAnswer = std::move(onAnswer), answer = std::move(answer)] { onAnswer(answer); });
}

void SystemServices::launchReview(ReviewFlow, std::function<void(Status)> onDone)
{
    m_log.record(intentOf(IntentKind::LaunchReview));
    if (onDone)
        m_runtime.post([onDone = std::move(onDone), answer = m_reviewLaunchAnswer] { onDone(answer); });
}

namespace {

// Where a callback's answer waits for the sequence that asked. Shared, so a
// sequence stopped before the answer leaves nothing dangling.
template <class T>
struct PendingAnswer {
    std::optional<T> value;
};

} // namespace

// The request goes out when this function is called, not when the wait is first checked. The
// posted callback and both wait functions share the slot, so it lives as long as any of them.
WaitFor<Result<ReviewFlow>> SystemServices::requestReview()
{
    auto pending = std::make_shared<PendingAnswer<Result<ReviewFlow>>>();
    requestReview([pending](Result<ReviewFlow> answer) { pending->value.emplace(std::move(answer)); });
    return WaitFor<Result<ReviewFlow>>([pending] { return pending->value.has_value(); },
                                       [pending] { return std::move(*pending->value); });
}

WaitFor<Status> SystemServices::launchReview(ReviewFlow flow)
{
    auto pending = std::make_shared<PendingAnswer<Status>>();
    // The extra argument selects the callback overload, which does the logging and posting.
    launchReview(flow, [pending](Status answer) { pending->value.emplace(std::move(answer)); });
    return WaitFor<Status>([pending] { return pending->value.has_value(); },
                           [pending] { return std::move(*pending->value); });
}

void SystemServices::openBrowser(std::string address, BrowserOptions options)
{
    if (!isWebAddress(address)) {
        debugLog("SystemServices: the browser opens only http and https pages, not " + address);
        return;
    }
    Intent intent = intentOf(IntentKind::OpenBrowser);
    // Copied rather than moved, because the address and options are moved into the browser state
    // below.
    intent.address = address;
    intent.browser = options;
    m_log.record(std::move(intent));
    m_browserOpen = true;
    m_browserAddress = std::move(address);
    m_browserOptions = std::move(options);
}

void SystemServices::clearBrowserCache()
{
    m_log.record(intentOf(IntentKind::ClearBrowserCache));
}

Status SystemServices::closeBrowser()
{
    if (!m_browserOpen)
        return makeError("the in-app browser is not open");
    m_log.record(intentOf(IntentKind::CloseBrowser));
    // Cleared at once, so a second close before the listener runs fails instead of posting another
    // event. The address and options keep their last values.
    m_browserOpen = false;
    // The listener is read when the event is delivered, so one removed in
    // the meantime (its component destroyed) is not called.
    m_runtime.post([this, alive = std::weak_ptr<const bool>(m_alive)] {
        if (alive.lock() && onBrowserClosed)
            onBrowserClosed();
    });
    return Status::success();
}

} // namespace platform
