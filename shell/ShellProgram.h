#pragma once
// The brazzly executable: reads the settings and the shell's flags, starts
// the app, and runs it in a window or headless (following a tour when one
// is given). Exit codes: 0 done (every tour step passed), 1 a tour step
// failed or the app could not start, 2 the flags, settings or tour could
// not be read.

#include <string>
#include <vector>

namespace brazzly::shell {

class ShellProgram {
public:
    // `arguments` without the program's name.
    static int run(const std::vector<std::string>& arguments);

    static constexpr int exitSuccess = 0;
    static constexpr int exitFailure = 1;
    static constexpr int exitUsage = 2;
};

} // namespace brazzly::shell
