#pragma once
// A TCP proxy on 127.0.0.1 that stands in front of a server on a port and
// spoils its answers on purpose, for tests of the app over real sockets:
//
//     FaultProxy proxy(serverPort);
//     proxy.setFault(FaultProxy::Fault::Truncate);
//     settings.baseUrl = proxy.url() + "/api";
//
// Faults: Pass hands every byte on; Drop reads the request and closes the
// connection without an answer; Truncate hands on the first half of the
// answer (its headers and part of its body) and closes; Delay holds the
// answer back for delaySeconds before handing it on. A fault applies to
// every request that arrives after it is set, on a new connection or a
// kept-alive one. The proxy runs on threads of its own and stops them when
// it goes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brazzly::test {

class FaultProxy {
public:
    enum class Fault { Pass, Drop, Truncate, Delay };

    explicit FaultProxy(std::uint16_t serverPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    bool listening() const { return m_listener >= 0; }
    // "http://127.0.0.1:PORT"
    std::string url() const;

    void setFault(Fault fault, double delaySeconds = 0);
    // Connections accepted so far.
    int connections() const { return m_connections.load(); }

private:
    void acceptLoop();
    void serve(int client);

    std::uint16_t m_serverPort;
    std::uint16_t m_port = 0;
    int m_listener = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::mutex m_mutex;
    Fault m_fault = Fault::Pass;
    double m_delaySeconds = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;
};

} // namespace brazzly::test
