#pragma once
// brazzly-server as a child process on a free loopback port, for the
// benchmarks that measure the app against the real server. Stopped when
// the object goes.

#include "tests/e2e/ChildProcess.h"

#include "platform/base/Result.h"

#include <memory>
#include <string>

namespace brazzly::bench {

class BenchServer {
public:
    // `dataFolder` keeps the database and pictures between runs: the first
    // start with a catalogue draws every picture, which takes a while.
    static platform::Result<std::unique_ptr<BenchServer>> start(const std::string& dataFolder,
                                                                const std::string& catalogueFolder,
                                                                const std::string& logFile);
    ~BenchServer();

    const std::string& baseUrl() const { return m_baseUrl; } // http://127.0.0.1:PORT/api
    std::string origin() const { return m_baseUrl.substr(0, m_baseUrl.size() - 4); }
    std::string accountServiceUrl() const { return origin() + "/auth"; }
    std::string pushServiceUrl() const { return origin() + "/push"; }
    std::string apiKeyFile() const { return m_dataFolder + "/api.key"; }
    // Only the tour's machine holds it, never the app.
    std::string pushSenderKeyFile() const { return m_dataFolder + "/push-sender.key"; }
    const std::string& logFile() const { return m_logFile; }

private:
    BenchServer(std::unique_ptr<e2e::ChildProcess> process, std::string baseUrl, std::string dataFolder,
                std::string logFile);

    std::unique_ptr<e2e::ChildProcess> m_process;
    std::string m_baseUrl;
    std::string m_dataFolder;
    std::string m_logFile;
};

} // namespace brazzly::bench
