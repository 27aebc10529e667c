#pragma once
// Inside the HTTP layer only: what the listener and its connections
// share, and the call that starts serving one accepted socket. Includes
// Asio; nothing outside server/http/ may include it.

#include "server/http/HttpServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace server::http {

// What the server may ask of a connection, from any thread.
class ConnectionControl {
public:
    virtual ~ConnectionControl() = default;
    // Closes the connection if no request is under way on it.
    virtual void closeIfIdle() = 0;
    virtual void closeNow() = 0;
};

struct ConnectionHub {
    HttpLimits limits;
    ClientAddress clients;
    HttpServer::Service service;

    std::atomic<bool> stopping{false};
    // Set once the I/O threads have ended: nothing may be posted to them.
    std::atomic<bool> finished{false};
    std::atomic<std::size_t> open{0};
    // Called by a connection as it closes, from its own thread.
    std::function<void()> connectionClosed;

    void enter(ConnectionControl* connection, std::weak_ptr<ConnectionControl> handle);
    void leave(ConnectionControl* connection);
    void forEachConnection(const std::function<void(ConnectionControl&)>& action);

    // Requests between the end of their head and the end of their answer.
    void requestBegan();
    void requestEnded();
    // False when requests were still under way at the deadline.
    bool waitUntilQuiet(std::chrono::milliseconds longest);

private:
    std::mutex m_mutex;
    std::unordered_map<ConnectionControl*, std::weak_ptr<ConnectionControl>> m_connections;
    std::condition_variable m_quiet;
    std::size_t m_busy = 0;
};

// Serves the socket on the context's thread until it closes. The
// connection keeps its context alive, so an exchange that outlives the
// server still releases its socket safely.
void serveConnection(boost::asio::ip::tcp::socket socket, std::shared_ptr<ConnectionHub> hub,
                     std::shared_ptr<boost::asio::io_context> context);

} // namespace server::http
