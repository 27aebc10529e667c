#pragma once
// A program started for a test: its arguments are passed as they are (no
// shell), its standard output can be read line by line, and it is stopped
// and reaped when the object goes, so a failing test leaves nothing behind.

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace brazzly::e2e {

class ChildProcess {
public:
    // Starts `program` with `arguments`. Standard output goes to a pipe the
    // test reads; standard error goes to `errorFile` (empty: the test's own).
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& errorFile = "");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // The next line of standard output, or nothing if none came in time
    // or the output ended.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Everything written to standard output until it ends or time runs out.
    std::string readAll(std::chrono::milliseconds timeout);

    // The exit code once the program ends in time; nothing otherwise (it is
    // then killed). A program ended by a signal gives 128 + the signal.
    std::optional<int> wait(std::chrono::milliseconds timeout);

    // Asks the program to stop (SIGTERM) and waits for it.
    std::optional<int> stop(std::chrono::milliseconds timeout);

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_buffer;
    bool m_outputEnded = false;
    std::optional<int> m_exitCode;
};

} // namespace brazzly::e2e
