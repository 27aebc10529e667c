/*
 * Checks an address against the permitted schemes and starts the opener program as a separate
 * process with the address as its single argument. Availability is worked out by walking PATH
 * without starting anything. A successful open means that the process was started, not that the
 * page was shown, because the exit status is collected on a detached thread and dropped.
 */
#include "platform/system/DesktopOpener.h"

#include "platform/base/WebAddress.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

bool isExecutable(const std::string& path)
{
    return ::access(path.c_str(), X_OK) == 0;
}

// The same search posix_spawnp does, so isAvailable() agrees with open().
bool isOnPath(const std::string& program)
{
    // A name with a slash is a path already and skips the PATH search.
    if (program.find('/') != std::string::npos)
        return isExecutable(program);
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        auto colon = folders.find(':');
        std::string_view folder = folders.substr(0, colon);
        // An empty entry between colons means the current folder: "/a::/b" tries /a, then ".",
        // then /b.
        std::string candidate = std::string(folder.empty() ? "." : folder) + "/" + program;
        if (isExecutable(candidate))
            return true;
        if (colon == std::string_view::npos)
            break;
        folders.remove_prefix(colon + 1);
    }
    return false;
}

} // namespace

DesktopOpener::DesktopOpener(std::string program) : m_program(std::move(program)) {}

bool DesktopOpener::isAvailable() const
{
    return !m_program.empty() && isOnPath(m_program);
}

bool DesktopOpener::isOpenable(const std::string& address)
{
    return isWebAddress(address) || startsWithIgnoringCase(address, "mailto:");
}

Status DesktopOpener::open(const std::string& address) const
{
    if (!isOpenable(address))
        return makeError("not handed to the desktop: only http, https and mailto addresses are opened");
    // The argument vector needs writable char pointers, so the strings are copied, and both copies
    // must live until the spawn call returns.
    std::string program = m_program;
    std::string argument = address;
    std::vector<char*> argv = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    int error = ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (error != 0)
        return makeError("cannot start " + m_program + ": " + std::error_code(error, std::generic_category()).message());
    // The opener may wait for the browser to start; nobody waits for it here.
    std::thread([child] {
        int status = 0;
        // A signal can interrupt the wait, in which case it is repeated; any other outcome ends
        // the thread.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return Status::success();
}

} // namespace platform
