#pragma once
// Inside the HTTP layer only: what the listener and its connections
// share, and the call that starts serving one accepted socket. Includes
// Asio; nothing outside server/http/ may include it.

#include "server/http/HttpServer.h"
#include "server/http/SourceCounter.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace server::http {

// What the server may ask of a connection. Called on the connection's
// own I/O thread only.
class ConnectionControl {
public:
    virtual ~ConnectionControl() = default;
    // Closes the connection if no request is under way on it.
    virtual void closeIfIdle() = 0;
    virtual void closeNow() = 0;
};

// The connections of one I/O thread, touched only on that thread, so a
// request takes no lock shared with other threads to be listed.
struct ThreadConnections {
    using Clock = std::chrono::steady_clock;
    struct Idle {
        ConnectionControl* connection;
        Clock::time_point since;
    };

    explicit ThreadConnections(std::shared_ptr<boost::asio::io_context> context)
        : context(std::move(context)), sweep(*this->context)
    {
    }

    // Keeps idleSince in step with the head of `idle`.
    void idleChanged()
    {
        idleSince.store(idle.empty() ? noneIdle : idle.front().since.time_since_epoch().count(),
                        std::memory_order_relaxed);
    }
    static constexpr Clock::rep noneIdle = std::numeric_limits<Clock::rep>::max();

    std::shared_ptr<boost::asio::io_context> context;
    std::list<std::weak_ptr<ConnectionControl>> all;
    // Kept-alive connections between requests, the longest idle first.
    std::list<Idle> idle;
    // When the longest idle one went idle, for the acceptor to pick the
    // thread holding the longest idle connection of all.
    std::atomic<Clock::rep> idleSince{noneIdle};
    boost::asio::steady_timer sweep;
};

struct ConnectionHub {
    HttpLimits limits;
    ClientAddress clients;
    HttpServer::Service service;
    std::vector<std::unique_ptr<ThreadConnections>> threads;
    // Open connections per source, and for a trusted proxy's clients
    // their requests under way.
    std::unique_ptr<SourceCounter> connectionsBySource;
    std::unique_ptr<SourceCounter> requestsBySource;
    std::size_t mostConnections = 0;
    std::size_t busyConnections = 0;

    std::atomic<bool> stopping{false};
    // Set once the I/O threads have ended: nothing may be posted to them.
    std::atomic<bool> finished{false};
    std::atomic<std::size_t> open{0};
    // A close to make room is on its way: until it is done the count of
    // open connections is still at the cap, and a second close would take
    // a connection nobody needs gone.
    std::atomic<bool> closingForRoom{false};
    // Called by a connection as it closes, from its own thread.
    std::function<void()> connectionClosed;
    // Called by a connection that goes idle while the cap is reached.
    std::function<void()> idleAtTheCap;

    bool busy() const { return open.load(std::memory_order_relaxed) >= busyConnections; }

    // Runs the action on every connection, each on its own thread.
    void forEachConnection(const std::function<void(ConnectionControl&)>& action);
    // Closes the longest idle kept-alive connection of all, if any. The
    // threads' idleSince tell where it is, so going idle counts nothing
    // that every thread writes.
    void closeLongestIdle();
    // On each thread, every so often while the server is busy, closes the
    // connections idle longer than the busy keep-alive timeout.
    void startSweeps();
    void stopSweeps();

    // Requests between the end of their head and the end of their answer.
    void requestBegan();
    void requestEnded();
    // False when requests were still under way at the deadline.
    bool waitUntilQuiet(std::chrono::milliseconds longest);

private:
    void sweep(ThreadConnections& thread);

    std::atomic<std::size_t> m_busy{0};
    std::mutex m_quietMutex;
    std::condition_variable m_quiet;
};

// Serves the socket on its thread until it closes. `source` is what the
// connection counts against in connectionsBySource ("" for a trusted
// proxy, which is not counted there). The connection keeps its context
// alive, so an exchange that outlives the server still releases its
// socket safely.
void serveConnection(boost::asio::ip::tcp::socket socket, std::shared_ptr<ConnectionHub> hub,
                     ThreadConnections& thread, std::string source);
// Answers 429 and closes, for a source past its connection cap.
void refuseConnection(boost::asio::ip::tcp::socket socket);

} // namespace server::http
