/*
 * Runs a program with fork and exec and reads its standard output through a pipe. The constructor
 * leaves the process id and the read end of the pipe; readLine() moves bytes from there into a
 * buffer and cuts lines off it, and readAll() is built on readLine(). wait() reaps the process and
 * stores its exit code, which stop() and the destructor check before they signal, because a reaped
 * process id may already belong to another process.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace brazzly::e2e {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& errorFile)
{
    int pipeEnds[2];
    // Both ends close at exec; the copy dup2 puts on standard output lacks that flag and stays
    // open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    // Built before the fork, since allocating in the child could deadlock if another thread held
    // the heap lock.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    // If execv fails, the child exits with 127, so started() is true even for a missing program.
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        if (!errorFile.empty()) {
            int error = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (error >= 0)
                ::dup2(error, STDERR_FILENO);
        }
        ::execv(program.c_str(), pointers.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    if (m_pid < 0) {
        ::close(pipeEnds[0]);
        return;
    }
    // The parent's write end is closed by now; otherwise reading would never reach the end.
    m_output = pipeEnds[0];
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !m_exitCode) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    if (m_output >= 0)
        ::close(m_output);
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    auto due = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Looked at before the clock, so a line already buffered is returned even with no time
        // left.
        if (std::size_t newline = m_buffer.find('\n'); newline != std::string::npos) {
            std::string line = m_buffer.substr(0, newline);
            m_buffer.erase(0, newline + 1);
            return line;
        }
        if (m_outputEnded || m_output < 0)
            return std::nullopt;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd wanted{m_output, POLLIN, 0};
        int ready = ::poll(&wanted, 1, static_cast<int>(left.count()));
        // An interrupted poll is retried with the time left until the same deadline.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char chunk[4096];
        ssize_t got = ::read(m_output, chunk, sizeof chunk);
        if (got <= 0)
            m_outputEnded = true;
        else
            m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

std::string ChildProcess::readAll(std::chrono::milliseconds timeout)
{
    auto due = std::chrono::steady_clock::now() + timeout;
    std::string all;
    while (auto line = readLine(std::chrono::duration_cast<std::chrono::milliseconds>(
               due - std::chrono::steady_clock::now())))
        all += *line + "\n";
    // A last line without a newline is still in the buffer.
    all += m_buffer;
    m_buffer.clear();
    return all;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    if (m_exitCode || m_pid <= 0)
        return m_exitCode;
    auto due = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            // For example, an unhandled SIGTERM (15) gives 143.
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_exitCode;
        }
        if (std::chrono::steady_clock::now() >= due) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            // Marks the process as reaped: this call returns nothing, a later one returns 137.
            m_exitCode = 128 + SIGKILL;
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<int> ChildProcess::stop(std::chrono::milliseconds timeout)
{
    if (m_pid > 0 && !m_exitCode)
        ::kill(m_pid, SIGTERM);
    return wait(timeout);
}

} // namespace brazzly::e2e
