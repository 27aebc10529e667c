/*
 * Listens on a TCP port and spreads accepted connections over I/O threads, each running an
 * io_context of its own. listen() binds and settles the limits, serve() starts the threads, and
 * from then on accepting is a chain on the first thread: acceptNext() starts one accept,
 * accepted() hands the socket on and calls acceptNext() again. At the connection cap the chain
 * pauses until a closing connection restarts it through the hub's callback. For a gentle end, call
 * stopAccepting(), finishAnswersInFlight() and stop() in that order; stop() alone does not wait
 * for answers.
 */
#include "server/http/HttpServer.h"

#include "server/http/HttpConnection.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <fstream>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>

namespace server::http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// What listen() may ask for: the kernel silently cuts a larger backlog to
// net.core.somaxconn, so that is the system's largest.
int largestBacklog()
{
    std::ifstream file("/proc/sys/net/core/somaxconn");
    int value = 0;
    if (file >> value && value > 0)
        return value;
    // The compile-time constant serves when the file cannot be read or holds no positive number.
    return SOMAXCONN;
}

// Raises the process's open-file limit to its hard limit and answers how
// many connections fit under it, with room left for files and the
// database.
std::size_t connectionsThatFit(std::size_t wanted)
{
    constexpr rlim_t keptForFiles = 128;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return wanted;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // If raising fails, the old soft limit stays the basis for the count below.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY)
        return wanted;
    // A limit of 4096 leaves room for 3968 connections. At 256 or less half is kept back instead,
    // so 200 gives 100 and the unsigned subtraction cannot wrap.
    rlim_t room = limit.rlim_cur > keptForFiles * 2 ? limit.rlim_cur - keptForFiles : limit.rlim_cur / 2;
    return std::min<std::size_t>(wanted, static_cast<std::size_t>(room));
}

} // namespace

// acceptMutex guards accepting, acceptPaused and stopped, which are reached from several threads.
// acceptor, acceptRetry and nextContext have no lock: while serving, they are used on the first
// context's thread only.
struct HttpServer::Parts {
    std::vector<std::shared_ptr<asio::io_context>> contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    std::vector<std::thread> threads;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<asio::steady_timer> acceptRetry;
    std::shared_ptr<ConnectionHub> hub;
    int port = 0;
    std::size_t mostConnections = 0;
    std::size_t nextContext = 0;

    std::mutex acceptMutex;
    bool accepting = false;
    bool acceptPaused = false;
    bool stopped = false;

    void acceptNext();
    void accepted(const boost::system::error_code& error, tcp::socket socket, std::size_t thread);
    void resumeIfPaused();
    void makeRoomIfPaused();
};

void HttpServer::Parts::acceptNext()
{
    {
        // Checking the count and setting acceptPaused under one lock keeps a close in between from
        // being missed, provided the connection lowers `open` before it calls connectionClosed.
        std::lock_guard lock(acceptMutex);
        if (!accepting)
            return;
        if (hub->open.load() >= mostConnections) {
            // The kernel's backlog holds newcomers until one closes; the
            // longest idle kept-alive connections make room first.
            acceptPaused = true;
            // acceptMutex is held here and is not recursive, so closeLongestIdle() must not call
            // connectionClosed or idleAtTheCap before it returns.
            hub->closeLongestIdle();
            return;
        }
    }
    // Round robin: three contexts get sockets in the order 0, 1, 2, 0. The socket is bound to the
    // chosen context, but the handler runs on the acceptor's own, the first. The index is passed
    // on because hub->threads has the same order as contexts.
    const std::size_t thread = nextContext++ % contexts.size();
    acceptor->async_accept(*contexts[thread], [this, thread](const boost::system::error_code& error, tcp::socket socket) {
        accepted(error, std::move(socket), thread);
    });
}

void HttpServer::Parts::accepted(const boost::system::error_code& error, tcp::socket socket, std::size_t thread)
{
    // Closing the acceptor in stopAccepting() ends the chain here.
    if (error == asio::error::operation_aborted)
        return;
    if (error) {
        // Out of file descriptors or the like: try again shortly rather
        // than spin on the same error.
        acceptRetry->expires_after(std::chrono::milliseconds(50));
        acceptRetry->async_wait([this](const boost::system::error_code& waited) {
            // A cancelled wait arrives with an error, so a stop does not start another accept.
            if (!waited)
                acceptNext();
        });
        return;
    }
    // A trusted proxy carries every client behind it: its connections
    // count only against the whole cap, its clients by their requests.
    boost::system::error_code unknown;
    const std::string peer = ClientAddress::normalised(socket.remote_endpoint(unknown).address().to_string());
    // An empty source means not counted per source; a peer whose address can no longer be read
    // gets one too.
    std::string source = unknown || hub->clients.isTrusted(peer) ? std::string() : ClientAddress::sourceOf(peer);
    if (!source.empty() && !hub->connectionsBySource->tryAdd(source)) {
        refuseConnection(std::move(socket));
        return acceptNext();
    }
    // Counted before the connection can close and before acceptNext() compares with the cap. With
    // one accept under way at a time, the count cannot overshoot.
    hub->open.fetch_add(1);
    serveConnection(std::move(socket), hub, *hub->threads[thread], std::move(source));
    acceptNext();
}

void HttpServer::Parts::resumeIfPaused()
{
    std::lock_guard lock(acceptMutex);
    if (!acceptPaused || !accepting || hub->open.load() >= mostConnections)
        return;
    // Cleared before posting, so two connections closing together start one accept chain, not two.
    // Posting is needed because this runs on the closing connection's thread.
    acceptPaused = false;
    asio::post(*contexts.front(), [this] { acceptNext(); });
}

// Covers a pause that began with no idle connection to close: the next one to go idle at the cap
// makes the room.
void HttpServer::Parts::makeRoomIfPaused()
{
    std::lock_guard lock(acceptMutex);
    if (acceptPaused && accepting)
        hub->closeLongestIdle();
}

// Binds and listens but starts no thread; until serve(), clients wait in the kernel's backlog. On
// failure the half-built server is destroyed through stop(), which copes with a missing acceptor.
platform::Result<std::unique_ptr<HttpServer>> HttpServer::listen(Settings settings)
{
    auto server = std::make_unique<HttpServer>(Token{});
    Parts& parts = *server->m_parts;
    const std::size_t threads = std::max<std::size_t>(settings.ioThreads, 1);
    for (std::size_t i = 0; i < threads; ++i) {
        parts.contexts.push_back(std::make_shared<asio::io_context>(1));
        parts.keepRunning.push_back(asio::make_work_guard(*parts.contexts.back()));
    }
    parts.hub = std::make_shared<ConnectionHub>();
    // A field past 16 MiB makes the parser throw rather than refuse; a
    // head of 1 MiB is already far past any client's.
    settings.limits.largestHead = std::min<std::size_t>(settings.limits.largestHead, 1024 * 1024);
    parts.hub->limits = settings.limits;
    parts.hub->clients = std::move(settings.clients);
    // hub->limits keeps the number asked for; the cap that applies is this one, cut to the
    // open-file limit.
    parts.mostConnections = connectionsThatFit(settings.limits.mostConnections);
    for (auto& context : parts.contexts)
        parts.hub->threads.push_back(std::make_unique<ThreadConnections>(context));
    const std::size_t perSource = std::max<std::size_t>(settings.limits.connectionsPerSource, 1);
    parts.hub->connectionsBySource = std::make_unique<SourceCounter>(perSource);
    parts.hub->requestsBySource = std::make_unique<SourceCounter>(perSource);
    parts.hub->mostConnections = parts.mostConnections;
    // Never above the cap, or the server could not become busy, and never 0, or it would be busy
    // with nothing open. A cap of 16384 gives 8192 by default; a cap of 1 gives 1.
    parts.hub->busyConnections = settings.limits.busyConnections > 0
                                     ? std::min(settings.limits.busyConnections, parts.mostConnections)
                                     : std::max<std::size_t>(parts.mostConnections / 2, 1);

    const std::string where = settings.host + " port " + std::to_string(settings.port);
    boost::system::error_code error;
    tcp::resolver resolver(*parts.contexts.front());
    auto found = resolver.resolve(settings.host, std::to_string(settings.port),
                                  tcp::resolver::passive | tcp::resolver::numeric_service, error);
    if (error || found.empty())
        return platform::makeError("cannot listen on " + where + ": " + (error ? error.message() : "no address"));
    // Only the first address found is bound, even when the host name has several.
    tcp::endpoint endpoint = found.begin()->endpoint();

    parts.acceptor = std::make_unique<tcp::acceptor>(*parts.contexts.front());
    parts.acceptRetry = std::make_unique<asio::steady_timer>(*parts.contexts.front());
    tcp::acceptor& acceptor = *parts.acceptor;
    // Address reuse lets a restart bind while old connections sit in
    // TIME_WAIT. Never port reuse: that would let a second server share
    // the port and quietly take half the requests.
    if (acceptor.open(endpoint.protocol(), error) || acceptor.set_option(tcp::acceptor::reuse_address(true), error) ||
        acceptor.bind(endpoint, error))
        return platform::makeError("cannot listen on " + where + ": " + error.message());
    const int backlog = settings.limits.backlog > 0 ? settings.limits.backlog : largestBacklog();
    if (acceptor.listen(backlog, error))
        return platform::makeError("cannot listen on " + where + ": " + error.message());
    // Read back from the socket because for port 0 the kernel picks one.
    parts.port = acceptor.local_endpoint().port();
    return server;
}

HttpServer::HttpServer(Token) : m_parts(std::make_unique<Parts>()) {}

HttpServer::~HttpServer()
{
    stop();
}

// Counts the cores this process may run on: pinned to 2 of 16, it answers 2.
// hardware_concurrency() may return 0, hence the floor of 1.
std::size_t HttpServer::usableCores()
{
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof usable, &usable) == 0) {
        int count = CPU_COUNT(&usable);
        if (count > 0)
            return static_cast<std::size_t>(count);
    }
    return std::max<unsigned>(std::thread::hardware_concurrency(), 1);
}

int HttpServer::port() const
{
    return m_parts->port;
}

std::size_t HttpServer::mostConnections() const
{
    return m_parts->mostConnections;
}

std::size_t HttpServer::openConnections() const
{
    return m_parts->hub->open.load();
}

// Returns at once. Call it once, and not after stop(), which empties contexts. The service and
// callbacks are set before the threads start because those read them without a lock.
void HttpServer::serve(Service service)
{
    Parts& parts = *m_parts;
    parts.hub->service = std::move(service);
    parts.hub->connectionClosed = [raw = &parts] { raw->resumeIfPaused(); };
    parts.hub->idleAtTheCap = [raw = &parts] { raw->makeRoomIfPaused(); };
    {
        std::lock_guard lock(parts.acceptMutex);
        parts.accepting = true;
    }
    for (auto& context : parts.contexts)
        parts.threads.emplace_back([raw = context.get()] { raw->run(); });
    parts.hub->startSweeps();
    asio::post(*parts.contexts.front(), [raw = &parts] { raw->acceptNext(); });
}

void HttpServer::stopAccepting()
{
    Parts& parts = *m_parts;
    {
        std::lock_guard lock(parts.acceptMutex);
        // Also returns here when serve() never ran, so the close posted below can rely on the
        // acceptor being there.
        if (!parts.accepting)
            return;
        // From here acceptNext(), resumeIfPaused() and makeRoomIfPaused() do nothing. An accept
        // already past its check is aborted by the close posted to the same thread.
        parts.accepting = false;
    }
    parts.hub->stopping = true;
    parts.hub->stopSweeps();
    // The acceptor belongs to the first I/O thread; close it there.
    asio::post(*parts.contexts.front(), [raw = &parts] {
        boost::system::error_code ignored;
        raw->acceptor->close(ignored);
        raw->acceptRetry->cancel();
    });
    parts.hub->forEachConnection([](ConnectionControl& connection) { connection.closeIfIdle(); });
}

// Blocks the caller for up to stopGrace, so it must not run on an I/O thread, whose answers it
// would hold up.
bool HttpServer::finishAnswersInFlight()
{
    return m_parts->hub->waitUntilQuiet(m_parts->hub->limits.stopGrace);
}

// Must not be called from an I/O thread, since it joins them all. The stopped flag makes the
// destructor's call harmless after an explicit one.
void HttpServer::stop()
{
    Parts& parts = *m_parts;
    {
        std::lock_guard lock(parts.acceptMutex);
        if (parts.stopped)
            return;
        parts.stopped = true;
    }
    stopAccepting();
    if (parts.hub)
        parts.hub->forEachConnection([](ConnectionControl& connection) { connection.closeNow(); });
    parts.keepRunning.clear();
    // Let the closes run, then end the loops.
    for (auto& context : parts.contexts)
        asio::post(*context, [raw = context.get()] { raw->stop(); });
    for (std::thread& thread : parts.threads)
        thread.join();
    parts.threads.clear();
    // What the loops left queued runs here, with nothing more let in.
    parts.hub->finished = true;
    // The callbacks hold a raw pointer to Parts, while connections share the hub and may outlive
    // it. They are cleared after the join, when no thread can be reading them, and before the
    // drain, so leftover closes cannot restart accepting.
    parts.hub->connectionClosed = nullptr;
    parts.hub->idleAtTheCap = nullptr;
    for (auto& context : parts.contexts) {
        // A stopped context runs nothing until restarted. Polling repeats until it finds no work,
        // so handlers queued by other handlers run too.
        context->restart();
        while (context->poll() > 0) {
        }
    }
    // The acceptor and timer are built on the first context, so they go before it.
    parts.acceptor.reset();
    parts.acceptRetry.reset();
    parts.contexts.clear();
}

} // namespace server::http
