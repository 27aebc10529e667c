/*
 * Writes a tour step back as a line of script, for reports and error texts. describe() picks the
 * wording by action and leaves quoting, paths, directions and numbers to the small helpers;
 * describeMasked() stands in for it when a typed text must not be shown. The wording follows the
 * script's own syntax, so a change to one calls for a change to the other.
 */
#include "shell/TourStep.h"

#include <charconv>

namespace brazzly::shell {

namespace {

// Puts a backslash before quotes and backslashes: say "hi" becomes "say \"hi\"". Without the
// second escape, a text ending in a backslash would swallow the closing quote.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// A path is written as a bare word unless it holds what ends one; the
// parser takes it quoted as well.
std::string pathText(const std::string& path)
{
    // Menu/Start stays bare, while Menu/Start Button has a space and gets quotes.
    return path.find_first_of(" \t\r\"#") == std::string::npos ? path : quoted(path);
}

const char* directionWord(ScrollDirection direction)
{
    switch (direction) {
    case ScrollDirection::Up:
        return "up";
    case ScrollDirection::Down:
        return "down";
    case ScrollDirection::Left:
        return "left";
    case ScrollDirection::Right:
        return "right";
    }
    // Reached only by a value outside the four directions.
    return "down";
}

// The shortest text that reads back as the same number, so a step written
// out reads back as itself.
std::string numberText(double value)
{
    char text[32];
    // The shortest form of a double takes at most 24 characters, so the buffer suffices and the
    // error code is not looked at. to_chars writes no closing zero; `written.ptr` marks the end.
    // 0.5 gives "0.5", and 100000 gives "1e+05".
    auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

} // namespace

std::string describe(const TourStep& step)
{
    switch (step.action) {
    case TourAction::TapText:
        return "tap " + quoted(step.text);
    case TourAction::TapPath:
        return "tap path " + pathText(step.text);
    case TourAction::Type:
        return "type " + quoted(step.text);
    case TourAction::PressKey:
        return "key " + step.text;
    case TourAction::Scroll: {
        std::string out = std::string("scroll ") + directionWord(step.direction) + " " + numberText(step.amount);
        // An empty text means the scroll starts mid-screen, so no "at" part is written.
        if (!step.text.empty())
            out += step.startsOnPath ? " at path " + pathText(step.text) : " at " + quoted(step.text);
        return out;
    }
    case TourAction::Back:
        return "back";
    case TourAction::WaitFrames:
        return "wait " + numberText(step.amount) + " frames";
    case TourAction::WaitSeconds:
        return "wait " + numberText(step.amount) + " seconds";
    case TourAction::WaitUntilText:
        return "wait until " + quoted(step.text) + " timeout " + numberText(step.amount);
    case TourAction::AnswerDialog:
        return "answer " + quoted(step.text);
    case TourAction::DeliverLink:
        return "link " + quoted(step.text);
    case TourAction::GoOffline:
        return "offline";
    case TourAction::GoOnline:
        return "online";
    case TourAction::LoseFocus:
        return "focus lost";
    case TourAction::RegainFocus:
        return "focus regained";
    case TourAction::ExpectVisible:
        return "expect " + quoted(step.text);
    case TourAction::ExpectAbsent:
        return "expect no " + quoted(step.text);
    case TourAction::Screenshot:
        return "shot " + step.text;
    case TourAction::FollowMail:
        return "follow mail " + quoted(step.text);
    case TourAction::SendPush:
        return "push " + quoted(step.text) + (step.recipe.empty() ? "" : " recipe " + quoted(step.recipe));
    }
    return "?";
}

// Hides the text of a typing step and passes other steps on to describe(). Whether to mask is up
// to the caller, since a step does not know which field has the focus.
std::string describeMasked(const TourStep& step)
{
    if (step.action != TourAction::Type)
        return describe(step);
    // Always the same length, so not even the password's length shows.
    return "type ******";
}

} // namespace brazzly::shell
