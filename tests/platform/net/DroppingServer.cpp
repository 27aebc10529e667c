/*
 * Runs one acceptor thread, which gives each connection a worker thread of its own. A worker reads
 * requests with readRequest(), notes each one, and answers while m_answersLeft lasts; after that
 * it closes the connection. m_mutex guards the answers left, the connection counter, the arrivals
 * and the worker list. Threads block only in short polls, so they notice m_stopping soon after the
 * destructor sets it.
 */
#include "tests/platform/net/DroppingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace platform::test {

namespace {

// How often a waiting thread looks whether the server stops.
constexpr int pollMilliseconds = 20;

// The leading line break in the name makes it match only at the start of a header line. Without
// the header the length is 0, as for a GET.
std::size_t contentLength(const std::string& head)
{
    const std::string name = "\r\ncontent-length:";
    std::string lower;
    for (char c : head)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const std::size_t at = lower.find(name);
    if (at == std::string::npos)
        return 0;
    // Lowering keeps each byte in its place, so `at` is valid in `head` too. strtoul skips the
    // space after the colon and stops at the line end.
    return static_cast<std::size_t>(std::strtoul(head.c_str() + at + name.size(), nullptr, 10));
}

// send() may take just a part of the data, hence the loop. MSG_NOSIGNAL turns a connection closed
// by the peer into an error; otherwise SIGPIPE could end the whole test process.
void writeAll(int socket, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace

DroppingServer::DroppingServer(int answered) : m_answersLeft(answered)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port asks the system for a free one; getsockname() below reads back which it
    // chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(m_listener, 16) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run when a constructor throws, so the socket is closed here.
        if (m_listener >= 0)
            ::close(m_listener);
        throw std::runtime_error("the dropping test server could not listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptConnections(); });
}

DroppingServer::~DroppingServer()
{
    m_stopping = true;
    // The acceptor ends first, so no worker can be added once the list is moved out. The workers
    // are joined without the lock, because serve() may still need it to note a request.
    m_acceptor.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        workers = std::move(m_workers);
    }
    for (std::thread& worker : workers)
        worker.join();
    ::close(m_listener);
}

std::string DroppingServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<Arrival> DroppingServer::arrivals() const
{
    std::lock_guard lock(m_mutex);
    return m_arrivals;
}

std::vector<Arrival> DroppingServer::arrivalsAt(const std::string& path) const
{
    std::vector<Arrival> matching;
    for (const Arrival& arrival : arrivals()) {
        if (arrival.path == path)
            matching.push_back(arrival);
    }
    return matching;
}

// A timeout gives 0 and leads back to the check of m_stopping. A peer that closed also counts as
// readable; recv() then returns 0.
bool DroppingServer::waitReadable(int socket) const
{
    pollfd watched{socket, POLLIN, 0};
    while (!m_stopping) {
        const int ready = ::poll(&watched, 1, pollMilliseconds);
        if (ready > 0)
            return true;
        if (ready < 0)
            return false;
    }
    return false;
}

void DroppingServer::acceptConnections()
{
    while (waitReadable(m_listener)) {
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        // The new worker may start at once, but it waits for this lock before it notes its first
        // request.
        std::lock_guard lock(m_mutex);
        const int connection = m_connections++;
        m_workers.emplace_back([this, socket, connection] { serve(socket, connection); });
    }
}

// `buffered` belongs to the connection, not to the call: bytes beyond this request stay in it for
// the next one.
bool DroppingServer::readRequest(int socket, std::string& buffered, Arrival& arrival)
{
    std::size_t headEnd = std::string::npos;
    std::size_t wanted = 0;
    char chunk[4096];
    while (true) {
        if (headEnd == std::string::npos) {
            headEnd = buffered.find("\r\n\r\n");
            // The 4 skips the blank line, and the 2 keeps the last header's line end. For "POST
            // /drop HTTP/1.1", "Content-Length: 5" and the body "id=12", headEnd is 38 and wanted
            // is 38 + 4 + 5 = 47.
            if (headEnd != std::string::npos)
                wanted = headEnd + 4 + contentLength(buffered.substr(0, headEnd + 2));
        }
        if (headEnd != std::string::npos && buffered.size() >= wanted)
            break;
        if (!waitReadable(socket))
            return false;
        const ssize_t n = ::recv(socket, chunk, sizeof(chunk), 0);
        if (n <= 0)
            return false;
        buffered.append(chunk, static_cast<std::size_t>(n));
    }
    const std::string requestLine = buffered.substr(0, buffered.find("\r\n"));
    const std::size_t firstSpace = requestLine.find(' ');
    const std::size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    arrival.method = requestLine.substr(0, firstSpace);
    // In "POST /drop HTTP/1.1" the spaces are at 4 and 10, which gives 5 characters from position
    // 5: "/drop".
    arrival.path = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    buffered.erase(0, wanted);
    return true;
}

void DroppingServer::serve(int socket, int connection)
{
    std::string buffered;
    Arrival arrival;
    arrival.connection = connection;
    while (readRequest(socket, buffered, arrival)) {
        bool answer = false;
        {
            std::lock_guard lock(m_mutex);
            // Noted before the answer or the close, so a client that has seen either finds its
            // request in arrivals().
            m_arrivals.push_back(arrival);
            if (m_answersLeft > 0) {
                --m_answersLeft;
                answer = true;
            }
        }
        if (!answer)
            break;
        // The length tells the client where the answer ends, so the connection can stay open for
        // another request.
        writeAll(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok");
    }
    ::close(socket);
}

} // namespace platform::test
