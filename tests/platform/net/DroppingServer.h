#pragma once
// A bare HTTP/1.1 server on a free 127.0.0.1 port, run on background
// threads for the length of one test. It answers the first `answered`
// requests it reads with a short "ok" and keeps their connections open;
// every later request it reads in full and then closes its connection
// without a byte of answer, as a server that dies mid-request does. It
// notes each request with the connection it came on.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::test {

struct Arrival {
    std::string method;
    std::string path;
    // Connections are numbered 0, 1, 2... in the order they were accepted.
    int connection = -1;
};

class DroppingServer {
public:
    explicit DroppingServer(int answered);
    ~DroppingServer();
    DroppingServer(const DroppingServer&) = delete;
    DroppingServer& operator=(const DroppingServer&) = delete;

    std::string url(const std::string& path) const;
    std::vector<Arrival> arrivals() const;
    std::vector<Arrival> arrivalsAt(const std::string& path) const;

private:
    void acceptConnections();
    void serve(int socket, int connection);
    // Reads one request; false when the peer closed or the server stops.
    bool readRequest(int socket, std::string& buffered, Arrival& arrival);
    bool waitReadable(int socket) const;

    int m_listener = -1;
    int m_port = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;

    mutable std::mutex m_mutex;
    int m_answersLeft = 0;
    int m_connections = 0;
    std::vector<Arrival> m_arrivals;
    std::vector<std::thread> m_workers;
};

} // namespace platform::test
