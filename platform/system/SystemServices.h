#pragma once
// The system's services the app hands things to: opening an address, the
// e-mail composer, the share sheet, the in-app review flow and the in-app
// browser. Each call is recorded in the intent log. Where the answer is the
// user's or the store's (the share result, the review flow), a test or tour
// sets it beforehand; answers arrive through the runtime in step 1 of the
// next frame, never inside the call that asked.
//
// In window mode addresses may also go to the desktop's opener (see
// DesktopOpener), when the setting allows it and the opener exists.
//
// Main thread only.

#include "platform/base/Result.h"
#include "platform/runtime/Sequence.h"
#include "platform/system/DesktopOpener.h"
#include "platform/system/IntentLog.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

class Runtime;

enum class ShareResult {
    Shared,    // the user picked a target and sent it
    Dismissed, // the user closed the sheet
    Failed,
};

// A review flow obtained from requestReview(), to be launched.
struct ReviewFlow {
    int id = 0;
};

struct SystemSettings {
    bool useDesktopOpener = false;
    std::string openerProgram = "xdg-open";
};

class SystemServices {
public:
    explicit SystemServices(Runtime& runtime, SystemSettings settings = {});

    // Web pages (http, https) and mail links (mailto) only; any other
    // address is refused with a debug line, neither opened nor recorded.
    void openAddress(const std::string& address);
    void composeEmail(EmailDraft draft);
    void share(ShareRequest request, std::function<void(ShareResult)> onDone = {});

    // The review flow: request one, then launch it. Each answer is an error
    // when the flow is not available or failed.
    void requestReview(std::function<void(Result<ReviewFlow>)> onAnswer);
    void launchReview(ReviewFlow flow, std::function<void(Status)> onDone);
    // The same two steps as waits inside a step sequence:
    //     Result<ReviewFlow> flow = co_await system.requestReview();
    //     Status launched = co_await system.launchReview(flow.value());
    WaitFor<Result<ReviewFlow>> requestReview();
    WaitFor<Status> launchReview(ReviewFlow flow);

    // The in-app browser. Opening while it is open shows the new page.
    // Only http and https pages open; others are refused as above.
    void openBrowser(std::string address, BrowserOptions options);
    void clearBrowserCache();
    // Runs in the frame after the browser was closed.
    std::function<void()> onBrowserClosed;

    // --- What the user or the store answers (tests, tours) ----------------
    void setShareResult(ShareResult result) { m_shareResult = result; }
    // Desktops have no store, so by default the review request fails.
    void setReviewRequestAnswer(Status answer) { m_reviewRequestAnswer = std::move(answer); }
    void setReviewLaunchAnswer(Status answer) { m_reviewLaunchAnswer = std::move(answer); }

    // The user presses the browser's close button. Fails when it is not open.
    Status closeBrowser();
    bool isBrowserOpen() const { return m_browserOpen; }
    const std::string& browserAddress() const { return m_browserAddress; }
    const BrowserOptions& browserOptions() const { return m_browserOptions; }

    const IntentLog& intentLog() const { return m_log; }
    IntentLog& intentLog() { return m_log; }

private:
    Runtime& m_runtime;
    SystemSettings m_settings;
    DesktopOpener m_opener;
    IntentLog m_log;

    ShareResult m_shareResult = ShareResult::Shared;
    Status m_reviewRequestAnswer = makeError("the in-app review is not available on this device");
    Status m_reviewLaunchAnswer = Status::success();
    int m_nextReviewFlow = 1;

    // Posted work checks this before touching the service.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);

    bool m_browserOpen = false;
    std::string m_browserAddress;
    BrowserOptions m_browserOptions;
};

} // namespace platform
