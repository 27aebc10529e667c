/*
 * Runs one server process that a test can start, kill and start again on the same data folder and
 * port. launch() spawns it and waitUntilServing() reads its first output line; start() does both
 * in turn. m_process is set only while a process is held, and the other methods go by it: kill()
 * and stop() do nothing without one, and launch() refuses a second.
 */
#include "ServerInstance.h"

#include "LoopbackPort.h"

#include "platform/files/Files.h"

#include <csignal>

namespace brazzly::e2e {

ServerInstance::ServerInstance(std::string program, std::string dataFolder, std::vector<std::string> sharedFlags)
    : m_program(std::move(program)), m_dataFolder(std::move(dataFolder)), m_sharedFlags(std::move(sharedFlags))
{
}

ServerInstance::~ServerInstance()
{
    if (m_process)
        kill();
}

platform::Status ServerInstance::launch()
{
    if (m_process)
        return platform::makeError("the instance is running already");
    // Chosen here: with a public URL the server prints that, not its port.
    if (m_port == 0)
        m_port = freeLoopbackPort();
    std::vector<std::string> arguments{"--host", "127.0.0.1", "--port", std::to_string(m_port), "--data", m_dataFolder};
    arguments.insert(arguments.end(), m_sharedFlags.begin(), m_sharedFlags.end());
    // One log per start, so a restart does not overwrite what came before.
    const std::string logFile = m_dataFolder + ".log." + std::to_string(++m_starts);
    m_process = std::make_unique<ChildProcess>(m_program, arguments, logFile);
    if (!m_process->started()) {
        // Dropping the failed child keeps running() false and lets launch() be tried again.
        m_process.reset();
        return platform::makeError("cannot start " + m_program);
    }
    return platform::Status::success();
}

platform::Status ServerInstance::waitUntilServing(std::chrono::milliseconds timeout)
{
    if (!m_process)
        return platform::makeError("the instance is not running");
    // It prints its base URL once it serves.
    auto line = m_process->readLine(timeout);
    // A timeout and a first line that is no URL are treated alike: the process is ended and
    // forgotten, so the instance can be started anew, and the error carries the logs so far.
    if (!line || line->rfind("http", 0) != 0) {
        m_process->stop(std::chrono::seconds(5));
        m_process.reset();
        return platform::makeError("the instance did not start; its log:\n" + log());
    }
    return platform::Status::success();
}

platform::Status ServerInstance::start(std::chrono::milliseconds timeout)
{
    if (auto launched = launch(); !launched)
        return launched;
    return waitUntilServing(timeout);
}

void ServerInstance::kill()
{
    if (!m_process)
        return;
    ::kill(m_process->pid(), SIGKILL);
    // Waiting reaps the child, so the port and data folder are no longer in its hands when
    // launch() reuses them.
    m_process->wait(std::chrono::seconds(10));
    m_process.reset();
}

std::optional<int> ServerInstance::stop(std::chrono::milliseconds timeout)
{
    if (!m_process)
        return std::nullopt;
    auto code = m_process->stop(timeout);
    // Forgotten even when no exit code came in time, so running() is false either way.
    m_process.reset();
    return code;
}

std::string ServerInstance::log() const
{
    std::string all;
    // Logs are numbered from 1 by launch(); one that cannot be read adds nothing.
    for (int start = 1; start <= m_starts; ++start)
        all += platform::readFileText(m_dataFolder + ".log." + std::to_string(start)).valueOr("");
    return all;
}

} // namespace brazzly::e2e
