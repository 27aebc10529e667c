#pragma once
// A real HTTP server on a free 127.0.0.1 port, run on a background thread
// for the length of one test. It keeps what it received so tests can look
// at the wire, and offers a few fixed routes:
//
//   /echo          GET or POST: answers the request body as it arrived
//   /status/<n>    answers status n with a short body
//   /bytes         answers binaryBody() as application/octet-stream
//   /slow          answers "late" only once releaseSlow() is called
//   /late/<ms>     answers "late" after that many milliseconds
//   /redirect      302 to /echo

#include <httplib.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::test {

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string body;
    std::string contentType;
    bool hasContentLength = false;
    // As the server's own form parser read them (sorted by name).
    std::multimap<std::string, std::string> params;
};

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();

    std::string url(const std::string& path) const;
    int port() const { return m_port; }

    std::vector<ReceivedRequest> received() const;
    // Requests to /slow that have arrived and wait for their answer.
    int slowWaiting() const;
    void releaseSlow();

    static std::vector<std::uint8_t> binaryBody();
    // A port on 127.0.0.1 where nothing listens: bound once, then closed.
    static int closedPort();

private:
    void record(const httplib::Request& request);

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;

    mutable std::mutex m_mutex;
    std::condition_variable m_slowReleased;
    bool m_slowOpen = false;
    int m_slowWaiting = 0;
    std::vector<ReceivedRequest> m_received;
};

} // namespace platform::test
