/*
 * Runs a real HTTP server on a free local port and a background thread, for tests that need true
 * network traffic. The constructor sets up the routes, binds the port and returns once the server
 * is running. Each handler notes its request before answering, and tests read copies of those
 * notes from their own thread. One mutex guards the notes and the state of /slow, whose requests
 * wait on a condition variable until releaseSlow() or a time limit lets them go.
 */
#include "tests/platform/net/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace platform::test {

namespace {

// A slow request that nobody releases still ends, so a failing test cannot
// hang the server's shutdown for long.
constexpr auto slowLimit = std::chrono::seconds(5);

} // namespace

LoopbackServer::LoopbackServer()
{
    // Small answers go out at once and are not held back to be joined with later data.
    m_server.set_tcp_nodelay(true);
    m_server.Get("/echo", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_content(request.body, "text/plain");
    });
    m_server.Post("/echo", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_content(request.body, "text/plain");
    });
    m_server.Get(R"(/status/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.status = std::stoi(request.matches[1]);
        response.set_content("status page", "text/plain");
    });
    m_server.Get("/bytes", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        const auto bytes = binaryBody();
        response.set_content(std::string(bytes.begin(), bytes.end()), "application/octet-stream");
    });
    m_server.Get("/slow", [this](const httplib::Request& request, httplib::Response& response) {
        // record() takes the same mutex, so it has to finish before the lock below is taken.
        record(request);
        std::unique_lock lock(m_mutex);
        ++m_slowWaiting;
        // Waiting gives up the mutex, so other requests can be recorded and slowWaiting() can be
        // read meanwhile. The flag is tested first, so a request that comes after the release does
        // not wait.
        m_slowReleased.wait_for(lock, slowLimit, [this] { return m_slowOpen; });
        --m_slowWaiting;
        response.set_content("late", "text/plain");
    });
    m_server.Get(R"(/late/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        // Sleeps for the number of milliseconds in the path, so /late/250 answers after 250. No
        // lock is held, and releaseSlow() does not cut it short.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(request.matches[1])));
        response.set_content("late", "text/plain");
    });
    m_server.Get("/redirect", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_redirect("/echo");
    });
    // To any address the test names: /redirect-to?to=file:///...
    m_server.Get("/redirect-to", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_redirect(request.get_param_value("to"));
    });

    // Bound before the thread starts, so the port is known to url() and a failure can throw with
    // no thread left to join.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("the test server could not bind to 127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // Without this wait a test could end before the server runs, and the destructor's stop() would
    // have nothing to stop.
    while (!m_server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer()
{
    // Frees handlers parked in /slow first, so shutdown need not sit out their time limit.
    releaseSlow();
    m_server.stop();
    m_thread.join();
}

std::string LoopbackServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackServer::record(const httplib::Request& request)
{
    ReceivedRequest received;
    received.method = request.method;
    received.path = request.path;
    received.body = request.body;
    received.contentType = request.get_header_value("Content-Type");
    // Lets tests tell an empty body from no body at all.
    received.hasContentLength = request.has_header("Content-Length");
    for (const auto& [name, value] : request.params)
        received.params.emplace(name, value);
    std::lock_guard lock(m_mutex);
    m_received.push_back(std::move(received));
}

std::vector<ReceivedRequest> LoopbackServer::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

int LoopbackServer::slowWaiting() const
{
    std::lock_guard lock(m_mutex);
    return m_slowWaiting;
}

void LoopbackServer::releaseSlow()
{
    {
        std::lock_guard lock(m_mutex);
        m_slowOpen = true;
    }
    // Nothing in this file clears the flag again, so from here on /slow answers without waiting.
    m_slowReleased.notify_all();
}

std::vector<std::uint8_t> LoopbackServer::binaryBody()
{
    // Every byte value, NUL and CR LF included, then a run that is not text.
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i));
    // Adds 4096 bytes from 0 to 250, starting 0, 138, 25, to make 4352 in all. The largest
    // product, 4095 * 7919, still fits an int.
    for (int i = 0; i < 4096; ++i)
        bytes.push_back(static_cast<std::uint8_t>((i * 7919) % 251));
    return bytes;
}

// Binds to port 0 so the system picks a free port, reads the number back and closes the socket. It
// never listens, so a connection there is refused. Gives -1 if any step fails.
int LoopbackServer::closedPort()
{
    const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socketFd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = -1;
    if (::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(socketFd);
    return port;
}

} // namespace platform::test
