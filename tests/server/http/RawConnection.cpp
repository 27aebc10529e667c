/*
 * Talks to a server on the loopback address over a bare socket, so a test decides which bytes go
 * out and sees exactly which come back. Reads go through receive(), which waits for one batch of
 * bytes until a fixed deadline; the public readers loop over it and differ in what ends the loop.
 * Bytes that have arrived but are not yet handed out stay in m_pending, which the readers share,
 * so one call can pick up what an earlier one left. A socket of -1 means there is no connection.
 */
#include "RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace server::http::test {

namespace {

// Clamped to 0 because poll() takes a negative timeout as wait forever. With 0 it still reports
// bytes that are already there.
int remainingMilliseconds(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

RawConnection::Received RawConnection::receive(Clock::time_point deadline, std::string& into)
{
    pollfd ready{m_socket, POLLIN, 0};
    if (::poll(&ready, 1, remainingMilliseconds(deadline)) <= 0)
        return Received::nothing;
    char buffer[4096];
    ssize_t read = ::recv(m_socket, buffer, sizeof buffer, 0);
    // 0 is the server's orderly end and -1 an error such as a reset; both count as closed.
    if (read <= 0)
        return Received::closed;
    into.append(buffer, static_cast<std::size_t>(read));
    return Received::bytes;
}

RawConnection::RawConnection(int port, const char* source)
{
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (source) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        // The port in `from` stays 0, so the system picks a free one.
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            ::close(m_socket);
            m_socket = -1;
            return;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

RawConnection::~RawConnection()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

bool RawConnection::send(const std::string& bytes)
{
    // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE, which would end
    // the test process.
    return m_socket >= 0 &&
           ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::string RawConnection::readUntilClosed(std::chrono::milliseconds longest)
{
    std::string got = std::move(m_pending);
    m_pending.clear();
    auto deadline = Clock::now() + longest;
    while (m_socket >= 0 && receive(deadline, got) == Received::bytes) {
    }
    return got;
}

std::string RawConnection::readAnswer(std::chrono::milliseconds longest)
{
    auto deadline = Clock::now() + longest;
    while (m_socket >= 0) {
        std::size_t headEnd = m_pending.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            std::size_t length = 0;
            std::size_t field = m_pending.find("Content-Length: ");
            if (field != std::string::npos && field < headEnd)
                length = std::stoul(m_pending.substr(field + 16));
            // For "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello" headEnd is 34, so the answer
            // is complete at 34 + 4 + 5 = 43 bytes. Whatever follows stays in m_pending for the
            // next call.
            if (m_pending.size() >= headEnd + 4 + length) {
                std::string answer = m_pending.substr(0, headEnd + 4 + length);
                m_pending.erase(0, answer.size());
                return answer;
            }
        }
        if (receive(deadline, m_pending) != Received::bytes)
            break;
    }
    std::string partial = std::move(m_pending);
    m_pending.clear();
    return partial;
}

// Bytes read while waiting go to m_pending, so a later read still returns them. They do not extend
// the deadline.
bool RawConnection::closedWithin(std::chrono::milliseconds longest)
{
    auto deadline = Clock::now() + longest;
    while (m_socket >= 0) {
        switch (receive(deadline, m_pending)) {
        case Received::nothing: return false;
        case Received::closed: return true;
        case Received::bytes: break;
        }
    }
    return true;
}

int answersIn(const std::string& stream)
{
    int count = 0;
    for (std::size_t at = stream.find("HTTP/1.1 "); at != std::string::npos; at = stream.find("HTTP/1.1 ", at + 1))
        ++count;
    return count;
}

} // namespace server::http::test
