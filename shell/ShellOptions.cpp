/*
 * Turns the shell's command-line flags into one ShellOptions value, or into an error text for the
 * user. parse walks the arguments from left to right, fills a local struct and returns at the
 * first argument it cannot take. Small helpers read the numbers and refuse trailing characters, so
 * a half-readable value is an error rather than a guess. The mode is settled after the loop,
 * because --tour and --window may come in either order.
 */
#include "shell/ShellOptions.h"

#include <charconv>
#include <cmath>

namespace brazzly::shell {

namespace {

using platform::Error;
using platform::Status;

// from_chars stops at the first character that does not fit, so ptr == end is what refuses "1/60"
// or "3s". It also reads "inf" and "nan", which isfinite turns away. value may have changed even
// when the result is false.
bool parseNumber(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

bool parseWhole(std::string_view text, int& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

} // namespace

// width and height are written after both sides pass, so a failed call leaves them as they were.
// "1080x2400" splits at the first x; "1080x2400x3" fails because "2400x3" is not a whole number.
Status ShellOptions::parseScreenSize(const std::string& text, int& width, int& height)
{
    std::size_t x = text.find('x');
    int w = 0;
    int h = 0;
    if (x == std::string::npos || !parseWhole(std::string_view(text).substr(0, x), w)
        || !parseWhole(std::string_view(text).substr(x + 1), h))
        return Error{"a screen size is written WIDTHxHEIGHT, e.g. 1080x2400, not \"" + text + "\""};
    if (w < 1 || h < 1 || w > 16384 || h > 16384)
        return Error{"a screen side is 1 to 16384 pixels, not " + text};
    width = w;
    height = h;
    return Status::success();
}

platform::Result<ShellOptions> ShellOptions::parse(const std::vector<std::string>& arguments)
{
    ShellOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string flag = arguments[i];
        std::string value;
        bool hasValue = false;
        // Splits at the first "=", so --tour=a=b.txt has the value "a=b.txt". An argument that
        // does not start with "--" stays whole.
        if (std::size_t equals = flag.find('='); flag.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = flag.substr(equals + 1);
            flag = flag.substr(0, equals);
            hasValue = true;
        }
        auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= arguments.size())
                return false;
            // Moves the loop's own index on, so the value is not read again as a flag.
            value = arguments[++i];
            return true;
        };

        if (flag == "--help" || flag == "-h") {
            options.showHelp = true;
        } else if (flag == "--window") {
            options.mode = ShellMode::Window;
        } else if (flag == "--headless") {
            options.mode = ShellMode::Headless;
        } else if (flag == "--tour" || flag == "--shots" || flag == "--screen" || flag == "--frame-time"
                   || flag == "--seconds" || flag == "--link" || flag == "--frame-stats"
                   || flag == "--push-sender-key-file") {
            // An empty value, as in "--tour=", is refused like a missing one, because an empty
            // string in the options stands for a flag that was not given.
            if (!takeValue() || value.empty())
                return Error{flag + " needs a value"};
            if (flag == "--tour") {
                options.tourFile = value;
            } else if (flag == "--shots") {
                options.shotsFolder = value;
            } else if (flag == "--screen") {
                if (Status read = parseScreenSize(value, options.screenWidth, options.screenHeight); !read.ok())
                    return read.error();
            } else if (flag == "--frame-time") {
                if (!parseNumber(value, options.frameTime) || options.frameTime <= 0 || options.frameTime > 1)
                    return Error{"--frame-time takes seconds above 0 and at most 1, not " + value};
            } else if (flag == "--seconds") {
                if (!parseNumber(value, options.headlessSeconds) || options.headlessSeconds < 0)
                    return Error{"--seconds takes a number of 0 or more, not " + value};
            } else if (flag == "--frame-stats") {
                options.frameStatsFile = value;
            } else if (flag == "--push-sender-key-file") {
                options.pushSenderKeyFile = value;
            } else {
                options.link = value;
            }
        } else {
            // Quotes the argument as it was typed, since flag may have lost its "=value" part by
            // now.
            return Error{"unknown argument " + arguments[i] + " (see --help)"};
        }
    }
    // Of --window and --headless the last one given counts. If that leaves Window, a tour is
    // refused; otherwise the tour forces headless below, even where a display is present.
    if (options.mode == ShellMode::Window && !options.tourFile.empty())
        return Error{"--tour runs headless; leave out --window"};
    if (!options.tourFile.empty())
        options.mode = ShellMode::Headless;
    return options;
}

std::string ShellOptions::usage()
{
    return "usage: brazzly [--window | --headless [--tour FILE] [--shots DIR]] [--screen WxH]\n"
           "               [--frame-time S] [--seconds S] [--link URL] [--frame-stats FILE]\n"
           "               [--push-sender-key-file FILE]\n"
           "               [--settings FILE] [--base-url URL] [--api-key-file FILE] [--data-dir DIR]\n"
           "               [--database-file NAME] [--set KEY=VALUE]\n"
           "\n"
           "Without --headless the app opens in a window when a display is present.\n"
           "--headless --tour FILE follows a tour (see shell/tours/README.md) and exits 0 when\n"
           "every step passed, 1 when one failed, 2 when the tour or the flags cannot be read.\n"
           "--frame-stats FILE writes each frame's steps, layout, render and total in microseconds\n"
           "to FILE and prints their percentiles at the end of the run.\n";
}

} // namespace brazzly::shell
