#pragma once
// One line of a tour script, as the parser read it. The runner carries the
// steps out in order against a running app.

#include <string>
#include <string_view>

namespace brazzly::shell {

enum class TourAction {
    TapText,        // tap "Text"
    TapPath,        // tap path Screen/Panel/Button
    Type,           // type "text"
    PressKey,       // key return
    Scroll,         // scroll down 600 [at "Text"]
    Back,           // back
    WaitFrames,     // wait 10 frames
    WaitSeconds,    // wait 1.5 seconds
    WaitUntilText,  // wait until "Text" [timeout 20]
    AnswerDialog,   // answer "OK"
    DeliverLink,    // link "https://..."
    GoOffline,      // offline
    GoOnline,       // online
    LoseFocus,      // focus lost
    RegainFocus,    // focus regained
    ExpectVisible,  // expect "Text"
    ExpectAbsent,   // expect no "Text"
    Screenshot,     // shot 01-categories
    FollowMail,     // follow mail "verify"
    SendPush,       // push "Ribs are back" [recipe "Sticky Pork Ribs"]
};

enum class ScrollDirection { Up, Down, Left, Right };

struct TourStep {
    // Inside any quoted text, stands for a text unique to the run (see
    // TourSettings::runTag), e.g. for a new e-mail address on every run.
    static constexpr std::string_view runPlaceholder = "${RUN}";

    TourAction action = TourAction::Back;
    int line = 0; // line number in the script, from 1

    // The text, object path, typed text, key name, link, button text,
    // screenshot name or kind of mailed link, by action. For a scroll, the text it starts on
    // (empty for the middle of the screen).
    std::string text;
    // For a push: the recipe its data names; empty for none.
    std::string recipe;
    // Frames, seconds, timeout seconds or scroll distance in screen pixels.
    double amount = 0;
    ScrollDirection direction = ScrollDirection::Down;
    // For a scroll: `text` is an object path rather than a visible text.
    bool startsOnPath = false;
};

// How a step reads in the script, for error messages and the tour's log.
std::string describe(const TourStep& step);

// The same, with a typed text shown as asterisks: for text typed into a
// password field, which must not reach any output.
std::string describeMasked(const TourStep& step);

} // namespace brazzly::shell
