/*
 * Reads a tour script into a list of steps, one for each line that is neither blank nor just a
 * comment. parse cuts the script into lines, tokenize cuts a line into words and quoted texts, and
 * a LineReader made for that line checks their number and form and fills in one TourStep. The
 * first error ends the whole parse, and the line number is put in front of it on the way out.
 * Nothing is carried from one line to the next except the line count.
 */
#include "shell/TourParser.h"

#include "platform/files/Files.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace brazzly::shell {

namespace {

using platform::Error;
using platform::Result;
using platform::Status;

// The quotes themselves are gone from text, so the flag is what tells the word path from the
// quoted text "path". The grammar relies on it: keywords must be unquoted and visible texts
// quoted.
struct Token {
    std::string text;
    bool quoted = false;
};

// Splits one line into words and quoted texts; stops at a "#" outside quotes.
Result<std::vector<Token>> tokenize(const std::string& line)
{
    std::vector<Token> tokens;
    std::size_t at = 0;
    while (at < line.size()) {
        char c = line[at];
        // The carriage return counts as a blank because parse splits at "\n" alone; without it, a
        // script with Windows line ends would carry a "\r" into its last words.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++at;
            continue;
        }
        if (c == '#')
            break;
        // A quote opens a new token even without a blank before it, so tap"Go" gives the word tap
        // and the text Go. An empty pair of quotes gives an empty quoted token, which type
        // accepts.
        if (c == '"') {
            Token token{"", true};
            ++at;
            bool closed = false;
            while (at < line.size()) {
                char q = line[at++];
                if (q == '"') {
                    closed = true;
                    break;
                }
                if (q == '\\') {
                    // A backslash as the line's last character leaves closed false, so it is
                    // reported as a missing quote.
                    if (at >= line.size())
                        break;
                    char escaped = line[at++];
                    if (escaped != '"' && escaped != '\\')
                        return Error{std::string("unknown escape \\") + escaped + " (only \\\" and \\\\)"};
                    token.text += escaped;
                    continue;
                }
                token.text += q;
            }
            if (!closed)
                return Error{"a text is missing its closing quote"};
            tokens.push_back(std::move(token));
            continue;
        }
        Token token;
        // The checks above have ruled out a blank, a quote and "#" as the first character, so this
        // loop takes at least one and the outer loop always moves on. It stops before "#", which
        // makes back#note the single word back.
        while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r' && line[at] != '"'
               && line[at] != '#')
            token.text += line[at++];
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Reads a plain unquoted number from 0 to largestAmount and gives nothing for all else, such as
// "-1", "5s" or "nan". Zero passes here; callers that need more than zero check it themselves.
// from_chars ignores the locale, so the decimal sign is a point everywhere.
std::optional<double> number(const Token& token)
{
    if (token.quoted || token.text.empty())
        return std::nullopt;
    double value = 0;
    const char* begin = token.text.data();
    const char* end = begin + token.text.size();
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || value < 0 || value > TourParser::largestAmount)
        return std::nullopt;
    return value;
}

// The cast to long keeps the six decimals that std::to_string writes for a double out of the error
// text.
std::string largest()
{
    return std::to_string(static_cast<long>(TourParser::largestAmount));
}

// A quoted token never matches, so a text on screen that happens to read like a keyword is not
// mistaken for one.
bool isWord(const Token& token, const char* word) { return !token.quoted && token.text == word; }

// A screenshot name becomes a file name inside the shots folder, so it may
// not reach outside it.
bool isSafeShotName(const std::string& name)
{
    // Refusing a leading dot rules out "." and "..", and as the loop takes neither slash nor
    // backslash, the name stays a single path part. A dot further in, as in "step.2", passes.
    if (name.empty() || name.front() == '.' || name.size() > 100)
        return false;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

// The kind of a mailed link is the last part of its path ("verify" in
// http://host/auth/verify?code=...).
bool isLinkKind(const std::string& kind)
{
    // Dots, slashes and "?" are refused, so "verify" passes while "auth/verify" and "verify?code"
    // do not.
    if (kind.empty() || kind.size() > 40)
        return false;
    for (char c : kind) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_';
        if (!plain)
            return false;
    }
    return true;
}

// "${RUN}" is the one placeholder: the runner puts a text unique to the run
// there. Any other "${" is most likely a typing slip.
Status checkPlaceholders(const std::string& text)
{
    // Looks at each "${" in turn, going on two characters after the last one. "${RUN} ${USER}"
    // passes at the first and fails at the second; "${run}" fails too, since case counts. A "$"
    // without a brace is plain text.
    for (std::size_t at = text.find("${"); at != std::string::npos; at = text.find("${", at + 2)) {
        if (text.compare(at, TourStep::runPlaceholder.size(), TourStep::runPlaceholder) != 0)
            return Error{"unknown placeholder in \"" + text + "\"; the only one is " + std::string(TourStep::runPlaceholder)};
    }
    return Status::success();
}

// The match is exact, so "Return" is unknown. key() lists the same names in its error text, and a
// new name has to go into both.
bool isKnownKey(const std::string& name)
{
    static const char* const keys[] = {"return", "escape", "backspace", "delete", "tab", "left", "right",
                                       "up", "down", "home", "end", "pageup", "pagedown"};
    for (const char* key : keys)
        if (name == key)
            return true;
    return false;
}

// Turns the tokens of one line into one step and is then done with. The methods write their
// findings into m_step and finish through done, which sets the action; fields they leave alone
// keep the defaults of TourStep. The token list must not be empty, because read looks at the first
// token unchecked; parse skips such lines.
class LineReader {
public:
    LineReader(std::vector<Token> tokens, int line) : m_tokens(std::move(tokens)), m_line(line) {}

    Result<TourStep> read()
    {
        const std::string& command = m_tokens[0].text;
        if (m_tokens[0].quoted)
            return Error{"a line starts with a command word, not a quoted text"};
        // Set before the command is chosen, so a step of any kind knows its line in the script.
        m_step.line = m_line;
        if (command == "tap")
            return tap();
        if (command == "type")
            return oneText(TourAction::Type, "type \"text\"");
        if (command == "key")
            return key();
        if (command == "scroll")
            return scroll();
        if (command == "back")
            return bare(TourAction::Back);
        if (command == "wait")
            return wait();
        if (command == "answer")
            return oneText(TourAction::AnswerDialog, "answer \"button text\"");
        if (command == "link")
            return oneText(TourAction::DeliverLink, "link \"address\"");
        if (command == "offline")
            return bare(TourAction::GoOffline);
        if (command == "online")
            return bare(TourAction::GoOnline);
        if (command == "focus")
            return focus();
        if (command == "expect")
            return expect();
        if (command == "shot")
            return shot();
        if (command == "follow")
            return follow();
        if (command == "push")
            return push();
        return Error{"unknown step \"" + command
                     + "\"; steps are tap, type, key, scroll, back, wait, answer, link, offline, online, "
                       "focus, expect, shot, follow, push"};
    }

private:
    std::size_t count() const { return m_tokens.size(); }

    Result<TourStep> done(TourAction action)
    {
        m_step.action = action;
        return m_step;
    }

    // For commands that stand alone: "back" passes, "back twice" is an error and not a step with
    // its end ignored.
    Result<TourStep> bare(TourAction action)
    {
        if (count() != 1)
            return Error{"\"" + m_tokens[0].text + "\" takes nothing after it"};
        return done(action);
    }

    Result<TourStep> oneText(TourAction action, const std::string& form)
    {
        if (count() != 2 || !m_tokens[1].quoted)
            return Error{"expected " + form};
        // An empty text is allowed for type alone; the other commands need a text to look for or
        // an address to deliver.
        if (action != TourAction::Type && m_tokens[1].text.empty())
            return Error{"expected " + form + " with a text that is not empty"};
        m_step.text = m_tokens[1].text;
        return done(action);
    }

    Result<TourStep> tap()
    {
        if (count() == 2 && m_tokens[1].quoted && !m_tokens[1].text.empty()) {
            m_step.text = m_tokens[1].text;
            return done(TourAction::TapText);
        }
        // The path may be a word or a quoted text, and one with a blank in it needs the quotes.
        // The word path before it is what tells this form from a tap on visible text.
        if (count() == 3 && isWord(m_tokens[1], "path") && !m_tokens[2].text.empty()) {
            m_step.text = m_tokens[2].text;
            return done(TourAction::TapPath);
        }
        return Error{"expected tap \"visible text\" or tap path Object/Path"};
    }

    Result<TourStep> key()
    {
        if (count() != 2 || m_tokens[1].quoted || !isKnownKey(m_tokens[1].text))
            return Error{"expected key NAME, NAME one of return, escape, backspace, delete, tab, left, right, "
                         "up, down, home, end, pageup, pagedown"};
        m_step.text = m_tokens[1].text;
        return done(TourAction::PressKey);
    }

    // Checks from left to right: direction, distance, then the optional start. "scroll down 300 at
    // path List/Items" has six tokens and gives Down, 300, the text List/Items and startsOnPath
    // true. With three tokens text is left unset, so the step names no starting place.
    Result<TourStep> scroll()
    {
        const char* form = "expected scroll up|down|left|right PIXELS [at \"text\" | at path Object/Path]";
        if (count() < 3)
            return Error{form};
        const std::string& way = m_tokens[1].text;
        if (isWord(m_tokens[1], "up"))
            m_step.direction = ScrollDirection::Up;
        else if (isWord(m_tokens[1], "down"))
            m_step.direction = ScrollDirection::Down;
        else if (isWord(m_tokens[1], "left"))
            m_step.direction = ScrollDirection::Left;
        else if (isWord(m_tokens[1], "right"))
            m_step.direction = ScrollDirection::Right;
        else
            return Error{std::string(form) + ", not \"" + way + "\""};
        auto distance = number(m_tokens[2]);
        // number() lets 0 through, but a scroll must have some length.
        if (!distance || *distance <= 0)
            return Error{std::string(form) + "; the distance is a number above 0, at most " + largest()};
        m_step.amount = *distance;
        if (count() == 3)
            return done(TourAction::Scroll);
        if (count() == 5 && isWord(m_tokens[3], "at") && m_tokens[4].quoted && !m_tokens[4].text.empty()) {
            m_step.text = m_tokens[4].text;
            return done(TourAction::Scroll);
        }
        if (count() == 6 && isWord(m_tokens[3], "at") && isWord(m_tokens[4], "path") && !m_tokens[5].text.empty()) {
            m_step.text = m_tokens[5].text;
            m_step.startsOnPath = true;
            return done(TourAction::Scroll);
        }
        return Error{form};
    }

    Result<TourStep> wait()
    {
        const char* form = "expected wait N frames, wait N seconds or wait until \"text\" [timeout SECONDS]";
        // The until form is tried first. If its text is missing or unquoted, control falls to the
        // amount form below, where "until" is not a number or the token count is wrong, so the
        // line still ends in an error.
        if (count() >= 3 && isWord(m_tokens[1], "until") && m_tokens[2].quoted && !m_tokens[2].text.empty()) {
            m_step.text = m_tokens[2].text;
            m_step.amount = TourParser::defaultTimeoutSeconds;
            if (count() == 3)
                return done(TourAction::WaitUntilText);
            // Four tokens, or a word other than timeout, give no value and so an error. "wait
            // until "Ready" timeout 20" has five tokens and replaces the default with 20; a
            // timeout of 0 is refused.
            auto timeout = count() == 5 && isWord(m_tokens[3], "timeout") ? number(m_tokens[4]) : std::nullopt;
            if (!timeout || *timeout <= 0)
                return Error{form};
            m_step.amount = *timeout;
            return done(TourAction::WaitUntilText);
        }
        if (count() != 3)
            return Error{form};
        auto amount = number(m_tokens[1]);
        if (!amount)
            return Error{std::string(form) + "; \"" + m_tokens[1].text + "\" is not a number from 0 to " + largest()};
        m_step.amount = *amount;
        const Token& unit = m_tokens[2];
        if (isWord(unit, "frames") || isWord(unit, "frame")) {
            // "2.5 frames" is refused and "2.5 seconds" is fine. "10.0 frames" passes, since the
            // value and not the spelling is checked.
            if (std::floor(*amount) != *amount)
                return Error{"a number of frames is a whole number"};
            return done(TourAction::WaitFrames);
        }
        if (isWord(unit, "seconds") || isWord(unit, "second") || isWord(unit, "s"))
            return done(TourAction::WaitSeconds);
        return Error{std::string(form) + "; the unit is frames or seconds, not \"" + unit.text + "\""};
    }

    Result<TourStep> focus()
    {
        if (count() == 2 && isWord(m_tokens[1], "lost"))
            return done(TourAction::LoseFocus);
        if (count() == 2 && isWord(m_tokens[1], "regained"))
            return done(TourAction::RegainFocus);
        return Error{"expected focus lost or focus regained"};
    }

    Result<TourStep> expect()
    {
        // The quotes decide: expect "no" looks for the visible text no, while expect no "Error"
        // needs Error to be absent.
        if (count() == 2 && m_tokens[1].quoted && !m_tokens[1].text.empty()) {
            m_step.text = m_tokens[1].text;
            return done(TourAction::ExpectVisible);
        }
        if (count() == 3 && isWord(m_tokens[1], "no") && m_tokens[2].quoted && !m_tokens[2].text.empty()) {
            m_step.text = m_tokens[2].text;
            return done(TourAction::ExpectAbsent);
        }
        return Error{"expected expect \"text\" or expect no \"text\""};
    }

    Result<TourStep> shot()
    {
        // The name may be quoted or not, but "${RUN}" cannot be part of it, because "$" and the
        // braces are not among the allowed characters.
        if (count() != 2 || !isSafeShotName(m_tokens[1].text))
            return Error{"expected shot NAME, NAME made of letters, digits, \"-\", \"_\" and \".\" "
                         "(not starting with \".\")"};
        m_step.text = m_tokens[1].text;
        return done(TourAction::Screenshot);
    }

    Result<TourStep> push()
    {
        // The recipe form needs exactly four tokens. With three, such as a message followed by the
        // bare word recipe, this is false and the count is not 2, so the line is refused and no
        // push goes out without its recipe.
        const bool withRecipe = count() == 4 && isWord(m_tokens[2], "recipe") && m_tokens[3].quoted &&
                                !m_tokens[3].text.empty();
        if ((count() != 2 && !withRecipe) || !m_tokens[1].quoted || m_tokens[1].text.empty())
            return Error{"expected push \"message text\" or push \"message text\" recipe \"recipe name\""};
        m_step.text = m_tokens[1].text;
        if (withRecipe)
            m_step.recipe = m_tokens[3].text;
        return done(TourAction::SendPush);
    }

    Result<TourStep> follow()
    {
        // The word mail is required and the kind must be in quotes, so follow "verify" and follow
        // mail verify are both errors.
        if (count() != 3 || !isWord(m_tokens[1], "mail") || !m_tokens[2].quoted || !isLinkKind(m_tokens[2].text))
            return Error{"expected follow mail \"kind\", the kind being the last part of the link's path "
                         "(letters, digits, \"-\" and \"_\"), e.g. follow mail \"verify\""};
        m_step.text = m_tokens[2].text;
        return done(TourAction::FollowMail);
    }

    std::vector<Token> m_tokens;
    int m_line;
    TourStep m_step;
};

} // namespace

Result<std::vector<TourStep>> TourParser::parse(const std::string& script)
{
    std::vector<TourStep> steps;
    int lineNumber = 0;
    std::size_t begin = 0;
    // The test is <= so that a last line without a line end is read too. "back\n" has size 5: the
    // first turn reads "back" and sets begin to 5, the second reads an empty line, sets begin to 6
    // and ends the loop. An empty script gives an empty list and no error.
    while (begin <= script.size()) {
        std::size_t end = script.find('\n', begin);
        if (end == std::string::npos)
            end = script.size();
        // Blank and comment lines are counted as well, so the number in an error matches what an
        // editor shows.
        ++lineNumber;
        std::string line = script.substr(begin, end - begin);
        begin = end + 1;

        auto tokens = tokenize(line);
        if (!tokens.ok())
            return Error{"tour line " + std::to_string(lineNumber) + ": " + tokens.errorText()};
        // Besides skipping blank and comment lines, this keeps the LineReader's rule that there is
        // a first token.
        if (tokens->empty())
            continue;
        // Has to come before the tokens are moved into the LineReader. The check's result counts
        // for quoted tokens alone.
        for (const Token& token : *tokens) {
            if (Status checked = checkPlaceholders(token.text); token.quoted && !checked.ok())
                return Error{"tour line " + std::to_string(lineNumber) + ": " + checked.errorText()};
        }
        auto step = LineReader(std::move(*tokens), lineNumber).read();
        if (!step.ok())
            return Error{"tour line " + std::to_string(lineNumber) + ": " + step.errorText()};
        steps.push_back(std::move(*step));
    }
    return steps;
}

Result<std::vector<TourStep>> TourParser::parseFile(const std::string& path)
{
    auto text = platform::readFileText(path);
    if (!text.ok())
        return Error{"cannot read tour " + path + ": " + text.errorText()};
    auto steps = parse(*text);
    if (!steps.ok())
        return Error{path + ": " + steps.errorText()};
    return steps;
}

} // namespace brazzly::shell
