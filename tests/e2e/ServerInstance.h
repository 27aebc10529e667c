#pragma once
// One brazzly-server process of a test's service: its own data folder and
// port, the flags every instance shares, and its standard error in a log
// file of its own. Started, killed and restarted by the test, always by
// its PID.

#include "ChildProcess.h"

#include "platform/base/Result.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace brazzly::e2e {

class ServerInstance {
public:
    ServerInstance(std::string program, std::string dataFolder, std::vector<std::string> sharedFlags);
    ~ServerInstance();
    ServerInstance(const ServerInstance&) = delete;
    ServerInstance& operator=(const ServerInstance&) = delete;

    // Starts the process (on a free port the first time, on the same one
    // after) and waits until it prints the address it serves.
    platform::Status start(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The two halves of start(), for starting several at the same moment.
    platform::Status launch();
    platform::Status waitUntilServing(std::chrono::milliseconds timeout);

    // SIGKILL, reaped: a machine that dies.
    void kill();
    // SIGTERM; the exit code, or nothing if it did not end in time.
    std::optional<int> stop(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool running() const { return m_process != nullptr; }
    pid_t pid() const { return m_process ? m_process->pid() : -1; }

    int port() const { return m_port; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    const std::string& dataFolder() const { return m_dataFolder; }
    // What it wrote to standard error, over every start.
    std::string log() const;

private:
    std::string m_program;
    std::string m_dataFolder;
    std::vector<std::string> m_sharedFlags;
    std::unique_ptr<ChildProcess> m_process;
    int m_port = 0;
    int m_starts = 0;
};

} // namespace brazzly::e2e
