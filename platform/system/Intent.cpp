/*
 * Turns an intent record into one readable line by switching on its kind and reading just the
 * fields that belong to that kind. The e-mail body, the shared text and the browser's colours and
 * insets are left out.
 */
#include "platform/system/Intent.h"

namespace platform {

namespace {

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

std::string describe(const Intent& intent)
{
    switch (intent.kind) {
    case IntentKind::OpenAddress:
        return "open address " + intent.address + (intent.handedToDesktop ? " (desktop opener)" : "");
    case IntentKind::ComposeEmail:
        return "compose e-mail to " + quoted(intent.email.to) + ", subject " + quoted(intent.email.subject);
    case IntentKind::Share:
        // The file part appears only when a path is set: share "Score" with /tmp/score.png.
        return "share " + quoted(intent.share.subject) +
               (intent.share.filePath.empty() ? std::string() : " with " + intent.share.filePath);
    case IntentKind::RequestReview:
        return "request review flow";
    case IntentKind::LaunchReview:
        return "launch review flow";
    case IntentKind::OpenBrowser:
        return "open browser " + intent.address + " titled " + quoted(intent.browser.title);
    case IntentKind::CloseBrowser:
        return "close browser";
    case IntentKind::ClearBrowserCache:
        return "clear browser cache";
    }
    // Reached only by a value outside the enumerators.
    return "unknown intent";
}

} // namespace platform
