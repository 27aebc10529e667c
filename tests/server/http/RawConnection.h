#pragma once
// A plain TCP connection to 127.0.0.1 for requests no HTTP library would
// send: split heads, trickled bytes, bodies that hide a second request.

#include <chrono>
#include <string>

namespace server::http::test {

class RawConnection {
public:
    // From `source`, another loopback address such as "127.0.0.2", when
    // a test needs a second client address.
    explicit RawConnection(int port, const char* source = nullptr);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_socket >= 0; }
    // False once the server has closed its side for good.
    bool send(const std::string& bytes);
    // Everything until the server closes, or until `longest` has passed.
    std::string readUntilClosed(std::chrono::milliseconds longest = std::chrono::milliseconds(3000));
    // One answer with a Content-Length body, or what came before `longest`.
    std::string readAnswer(std::chrono::milliseconds longest = std::chrono::milliseconds(3000));
    // Whether the server closed the connection within `longest`.
    bool closedWithin(std::chrono::milliseconds longest);

private:
    using Clock = std::chrono::steady_clock;
    enum class Received { bytes, closed, nothing };
    Received receive(Clock::time_point deadline, std::string& into);

    int m_socket = -1;
    std::string m_pending;
};

// How many status lines ("HTTP/1.1 ") a stream of answers holds.
int answersIn(const std::string& stream);

} // namespace server::http::test
