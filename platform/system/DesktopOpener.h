#pragma once
// Hands a web or mail address to the desktop's opener program (xdg-open),
// which starts the user's browser or mail program. The program is started
// directly with an argument vector, never through a shell, so nothing in
// the address is ever read as a command.

#include "platform/base/Result.h"

#include <string>

namespace platform {

class DesktopOpener {
public:
    // program: a name looked up in PATH ("xdg-open") or a path to one.
    explicit DesktopOpener(std::string program = "xdg-open");

    // Whether the program can be found and run.
    bool isAvailable() const;

    // Only http:, https: and mailto: addresses are handed over. Other
    // schemes (file:, custom app schemes) could start arbitrary local
    // handlers and are refused; so is anything the opener could mistake
    // for one of its options, since those all start with "-".
    static bool isOpenable(const std::string& address);

    // Starts the program and returns at once; it is reaped in the
    // background, so no zombie is left.
    Status open(const std::string& address) const;

    const std::string& program() const { return m_program; }

private:
    std::string m_program;
};

} // namespace platform
