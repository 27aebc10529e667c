/*
 * Launches brazzly-server and learns its address from the first line it prints. That address and
 * the data folder are all the header's getters need to derive the service URLs and key file paths.
 * An object exists only once the address has been read, so holding one means the server has
 * reported where it listens.
 */
#include "bench/support/BenchServer.h"

namespace brazzly::bench {

using namespace std::chrono_literals;

platform::Result<std::unique_ptr<BenchServer>> BenchServer::start(const std::string& dataFolder,
                                                                  const std::string& catalogueFolder,
                                                                  const std::string& logFile)
{
    const std::string program = std::string(BRAZZLY_BINARY_DIR) + "/server/brazzly-server";
    // As scripts/run starts it: --development serves the mail outbox the
    // sign-up tour verifies its address through (loopback only).
    auto process = std::make_unique<e2e::ChildProcess>(
        program,
        std::vector<std::string>{"--host", "127.0.0.1", "--port", "0", "--data", dataFolder, "--catalogue",
                                 catalogueFolder, "--development"},
        logFile);
    // Checked before reading, so a program that cannot be launched gets its own error.
    if (!process->started())
        return platform::Error{"cannot start " + program};
    // Port 0 lets the system pick a free port, so this line is the only source of the real one.
    // The long wait leaves time for a first start that draws the pictures.
    auto line = process->readLine(600s);
    // The size test keeps the subtraction from wrapping round. origin() later cuts these same four
    // characters off without checking.
    if (!line || line->size() < 4 || line->substr(line->size() - 4) != "/api")
        return platform::Error{"brazzly-server printed no address; see " + logFile};
    return std::unique_ptr<BenchServer>(new BenchServer(std::move(process), *line, dataFolder, logFile));
}

BenchServer::BenchServer(std::unique_ptr<e2e::ChildProcess> process, std::string baseUrl, std::string dataFolder,
                         std::string logFile)
    : m_process(std::move(process)), m_baseUrl(std::move(baseUrl)), m_dataFolder(std::move(dataFolder)),
      m_logFile(std::move(logFile))
{
}

BenchServer::~BenchServer()
{
    m_process->stop(10s);
}

} // namespace brazzly::bench
