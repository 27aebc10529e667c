#pragma once
// What the app asked the system to do, as recorded in the intent log:
// open an address, compose an e-mail, share, run the in-app review flow,
// or work the in-app browser. One record type for all, with the fields of
// its kind filled in, so tests and tours read them without casts.

#include <string>

namespace platform {

enum class IntentKind {
    OpenAddress,
    ComposeEmail,
    Share,
    RequestReview,
    LaunchReview,
    OpenBrowser,
    CloseBrowser,
    ClearBrowserCache,
};

struct EmailDraft {
    std::string to; // empty: the user picks the recipient
    std::string subject;
    std::string htmlBody;
    bool operator==(const EmailDraft&) const = default;
};

struct ShareRequest {
    std::string subject;
    std::string text;
    std::string filePath; // empty: nothing attached
    bool operator==(const ShareRequest&) const = default;
};

// Space the browser leaves free on each side of the screen, in pixels.
struct Insets {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    bool operator==(const Insets&) const = default;
};

struct BrowserOptions {
    std::string title;
    std::string closeButtonText;
    std::string barColour;  // "#2d2d2d" style
    std::string textColour; // "#FFFFFF" style
    Insets insets;
    bool operator==(const BrowserOptions&) const = default;
};

struct Intent {
    IntentKind kind = IntentKind::OpenAddress;
    std::string address;    // OpenAddress, OpenBrowser
    EmailDraft email;       // ComposeEmail
    ShareRequest share;     // Share
    BrowserOptions browser; // OpenBrowser
    // OpenAddress only: whether the desktop's opener was started for it.
    bool handedToDesktop = false;
};

// One line for tour transcripts and debug output, e.g.
// "open address https://example.org/" or "share \"Brazzly App\"".
std::string describe(const Intent& intent);

} // namespace platform
