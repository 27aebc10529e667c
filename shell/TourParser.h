#pragma once
// Reads a tour script: one step per line, "#" starts a comment, blank lines
// are skipped. Texts are written in double quotes ("\"" and "\\" escape a
// quote and a backslash). shell/tours/README.md describes every step.
//
// The first line that cannot be read stops the parse; the error names its
// line number and what was expected there.

#include "platform/base/Result.h"
#include "shell/TourStep.h"

#include <string>
#include <vector>

namespace brazzly::shell {

class TourParser {
public:
    static platform::Result<std::vector<TourStep>> parse(const std::string& script);
    static platform::Result<std::vector<TourStep>> parseFile(const std::string& path);

    // Longest wait until a text shows, in seconds, when a step names none.
    static constexpr double defaultTimeoutSeconds = 15;
    // The largest number a step takes (frames, seconds, pixels): the runner
    // turns them into whole frames and pixels, which must fit an int.
    static constexpr double largestAmount = 1e6;
};

} // namespace brazzly::shell
