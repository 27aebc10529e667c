#include "tests/support/net/FaultProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>

namespace brazzly::test {

namespace {

using Clock = std::chrono::steady_clock;
// The longest a poll waits before the stop flag is looked at again. It is also the step of a
// delay, so 120 ms becomes about 150.
constexpr int pollMilliseconds = 50;

// Owns one descriptor and closes it on whichever path the owner returns. It cannot be copied, as
// two owners would close the same number twice; -1 means none.
class Socket {
public:
    explicit Socket(int fd = -1) : m_fd(fd) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// The caller owns the returned descriptor; -1 means no connection, with nothing left open.
int connectTo(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool sendAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return; without it SIGPIPE could end the whole test process.
        ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Some bytes from fd, waiting in short steps so a stopping proxy is seen;
// an empty text once the peer closed, nothing on a time-out or stop.
std::optional<std::string> readSome(int fd, const std::atomic<bool>& stopping, Clock::time_point deadline)
{
    while (!stopping && Clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, pollMilliseconds) <= 0)
            continue;
        char bytes[16384];
        ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
        // A failed recv gives the same empty text as a closed peer, so callers treat both as the
        // end.
        return n > 0 ? std::string(bytes, static_cast<std::size_t>(n)) : std::string();
    }
    return std::nullopt;
}

// How long the message's body is by its headers; none when they do not
// say (the body then ends when the server closes).
std::optional<std::size_t> contentLength(const std::string& headers)
{
    // Header names may come in any case, so the search runs on a lower-case copy.
    std::string lower = headers;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return std::nullopt;
    // 17 is the length of the searched text, line break and colon included. strtoull skips the
    // space after it and stops at the end of the line.
    return static_cast<std::size_t>(std::strtoull(lower.c_str() + at + 17, nullptr, 10));
}

// One whole HTTP message (headers and body) from fd, or what came of it.
std::string readMessage(int fd, const std::atomic<bool>& stopping)
{
    // The limit covers the whole message, not each read. A kept-alive connection with no new
    // request for ten seconds therefore yields an empty text, and serve() closes it.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::string message;
    while (auto more = readSome(fd, stopping, deadline)) {
        if (more->empty())
            break;
        message += *more;
        auto end = message.find("\r\n\r\n");
        if (end == std::string::npos)
            continue;
        auto length = contentLength(message.substr(0, end + 2));
        // With the blank line found at 100 and a length of 20, the message is whole at 124 bytes.
        // Without a length, a request ends at its blank line, while an answer, known by its
        // leading HTTP, is read until the server closes.
        if (message.size() >= end + 4 + length.value_or(0) && (length || message.compare(0, 4, "HTTP") != 0))
            break;
    }
    return message;
}

} // namespace

FaultProxy::FaultProxy(std::uint16_t serverPort) : m_serverPort(serverPort)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system choose a free one; getsockname below reads it back for url().
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    // Set before the thread starts, because acceptLoop() polls the listener at once.
    m_listener = fd;
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

FaultProxy::~FaultProxy()
{
    m_stopping = true;
    // The acceptor is joined first, as it alone adds workers; after that the list can no longer
    // grow while it is walked. The listener is closed last, when nothing polls it.
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (std::thread& worker : m_workers)
        worker.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

std::string FaultProxy::url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void FaultProxy::setFault(Fault fault, double delaySeconds)
{
    // Both values change under one lock, so a worker cannot pair a new fault with an old delay.
    std::lock_guard lock(m_mutex);
    m_fault = fault;
    m_delaySeconds = delaySeconds;
}

void FaultProxy::acceptLoop()
{
    while (!m_stopping) {
        pollfd ready{m_listener, POLLIN, 0};
        if (::poll(&ready, 1, pollMilliseconds) <= 0)
            continue;
        int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++m_connections;
        std::lock_guard lock(m_mutex);
        m_workers.emplace_back([this, client] { serve(client); });
    }
}

// One connection, one request and answer at a time (as HTTP/1.1 without
// pipelining goes), each spoilt by the fault set when it arrived, so a
// kept-alive connection meets a new fault too.
void FaultProxy::serve(int clientFd)
{
    // Both ends are closed on every return below, and that is how the client notices a dropped or
    // cut answer.
    Socket client(clientFd);
    Socket server(connectTo(m_serverPort));
    if (server.fd() < 0)
        return;
    while (!m_stopping) {
        std::string request = readMessage(client.fd(), m_stopping);
        if (request.empty())
            return;
        Fault fault;
        double delaySeconds;
        {
            // Copied and released before any network wait, so setFault() is not held up by a slow
            // exchange.
            std::lock_guard lock(m_mutex);
            fault = m_fault;
            delaySeconds = m_delaySeconds;
        }
        // The request has been read but not passed on, so the server never learns of it.
        if (fault == Fault::Drop)
            return;
        if (!sendAll(server.fd(), request.data(), request.size()))
            return;
        std::string answer = readMessage(server.fd(), m_stopping);
        if (answer.empty())
            return;
        if (fault == Fault::Truncate) {
            // The server has handled the request in full by now; only the client is cut short,
            // getting 500 bytes of a 1000-byte answer.
            sendAll(client.fd(), answer.data(), answer.size() / 2);
            return;
        }
        if (fault == Fault::Delay) {
            const auto until = Clock::now() + std::chrono::duration<double>(delaySeconds);
            // Stopping cuts the wait short, and the answer is then still sent.
            while (!m_stopping && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(pollMilliseconds));
        }
        if (!sendAll(client.fd(), answer.data(), answer.size()))
            return;
    }
}

} // namespace brazzly::test
