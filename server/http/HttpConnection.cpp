// One connection, from its first byte to its close, on the single I/O
// thread its socket belongs to, so nothing here needs a lock:
//
//   idle ──first byte──▶ head ──▶ body ──▶ answering ──▶ writing ─┐
//    ▲     (keep-alive     (head    (body     (handler,      (send │
//    │      deadline)      deadline) deadline) worker or     deadline)
//    │                                          parked)             │
//    └──────────────────────── keep-alive ◀─────────────────────────┘
//
// A refusal (400, 413, 431) is written with "Connection: close"; what the
// client still sends is read and dropped for a moment (a lingering close)
// so it sees the answer instead of a reset.

#include "server/http/HttpConnection.h"

#include "server/http/EntityTag.h"
#include "server/http/RequestTarget.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <chrono>
#include <ctime>
#include <list>
#include <optional>

namespace server::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

void ConnectionHub::forEachConnection(const std::function<void(ConnectionControl&)>& action)
{
    for (auto& thread : threads) {
        if (finished)
            return;
        boost::asio::post(*thread->context, [raw = thread.get(), action] {
            std::vector<std::shared_ptr<ConnectionControl>> alive;
            alive.reserve(raw->all.size());
            for (auto& handle : raw->all) {
                if (auto connection = handle.lock())
                    alive.push_back(std::move(connection));
            }
            for (auto& connection : alive)
                action(*connection);
        });
    }
}

void ConnectionHub::closeLongestIdle()
{
    ThreadConnections* longest = nullptr;
    auto since = ThreadConnections::noneIdle;
    for (auto& thread : threads) {
        if (auto own = thread->idleSince.load(std::memory_order_relaxed); own < since) {
            since = own;
            longest = thread.get();
        }
    }
    if (!longest || finished || closingForRoom.exchange(true))
        return;
    boost::asio::post(*longest->context, [this, longest] {
        // Closing counts the connection out at once, so the next look at
        // the cap sees the room made.
        if (!longest->idle.empty())
            longest->idle.front().connection->closeNow();
        closingForRoom = false;
        // A look that came while this close was on its way did nothing.
        if (idleAtTheCap && !stopping)
            idleAtTheCap();
    });
}

void ConnectionHub::startSweeps()
{
    for (auto& thread : threads)
        boost::asio::post(*thread->context, [this, raw = thread.get()] { sweep(*raw); });
}

void ConnectionHub::stopSweeps()
{
    for (auto& thread : threads)
        boost::asio::post(*thread->context, [raw = thread.get()] { raw->sweep.cancel(); });
}

void ConnectionHub::sweep(ThreadConnections& thread)
{
    if (busy()) {
        const auto oldest = ThreadConnections::Clock::now() - limits.busyKeepAliveTimeout;
        std::vector<ConnectionControl*> expired;
        for (const auto& idle : thread.idle) {
            if (idle.since > oldest)
                break;
            expired.push_back(idle.connection);
        }
        for (ConnectionControl* connection : expired)
            connection->closeNow();
    }
    // Often enough that an idle connection outlives the busy timeout by
    // at most a quarter of it.
    thread.sweep.expires_after(std::max<std::chrono::milliseconds>(limits.busyKeepAliveTimeout / 4,
                                                                   std::chrono::milliseconds(10)));
    thread.sweep.async_wait([this, raw = &thread](const boost::system::error_code& error) {
        if (!error && !stopping)
            sweep(*raw);
    });
}

void ConnectionHub::requestBegan()
{
    m_busy.fetch_add(1);
}

void ConnectionHub::requestEnded()
{
    if (m_busy.fetch_sub(1) == 1) {
        std::lock_guard lock(m_quietMutex);
        m_quiet.notify_all();
    }
}

bool ConnectionHub::waitUntilQuiet(std::chrono::milliseconds longest)
{
    std::unique_lock lock(m_quietMutex);
    return m_quiet.wait_for(lock, longest, [this] { return m_busy.load() == 0; });
}

namespace {

const char* reasonOf(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    // Codes not listed get a phrase by range: 206 reads "OK", 418 "Request Refused", 502 "Server
    // Error".
    default: return status < 400 ? "OK" : status < 500 ? "Request Refused" : "Server Error";
    }
}

// The client went away, or was too slow: nothing to answer.
bool endsTheConnection(const beast::error_code& error)
{
    // System errors come from the socket itself, such as a reset. Parser errors have a category of
    // their own, so malformed input is not caught here and gets its 400.
    return error == bhttp::error::end_of_stream || error == asio::error::eof || error == beast::error::timeout ||
           (error && error.category() == asio::error::get_system_category());
}

bool carriesNoBody(int status)
{
    return status < 200 || status == 204 || status == 304;
}

// The Date header's value, made at most once a second on each thread.
const std::string& dateNow()
{
    // A copy per thread needs no lock. The returned reference holds the current text until the
    // next call on the same thread, so callers copy it straight away.
    thread_local std::time_t shownSecond = 0;
    thread_local std::string shown;
    std::time_t now = std::time(nullptr);
    if (now != shownSecond) {
        std::tm parts{};
        gmtime_r(&now, &parts);
        char text[64] = {};
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
        shown = text;
        shownSecond = now;
    }
    return shown;
}

void appendHeader(std::string& head, std::string_view name, std::string_view value)
{
    head.append(name);
    head.append(": ");
    head.append(value);
    head.append("\r\n");
}

// The fields of the head joined the way a list header reads, "a, b".
template <class Name>
std::string joinedFields(const bhttp::request_header<>& head, Name name)
{
    // A list header may be spread over several fields. They are joined in the order they arrived,
    // which keeps the nearest proxy's entry of X-Forwarded-For at the right end.
    std::string joined;
    auto range = head.equal_range(name);
    for (auto field = range.first; field != range.second; ++field) {
        if (!joined.empty())
            joined += ", ";
        joined.append(field->value().data(), field->value().size());
    }
    return joined;
}

// Looking a field up by name gives just one of them, so repeats have to be counted.
std::size_t countOf(const bhttp::request_header<>& head, bhttp::field name)
{
    auto range = head.equal_range(name);
    return static_cast<std::size_t>(std::distance(range.first, range.second));
}

// One way of saying how long the body is, said once. Anything else could
// be read one way here and another way by a proxy in front.
bool hasSoundFraming(const bhttp::request_header<>& head)
{
    const std::size_t lengths = countOf(head, bhttp::field::content_length);
    const std::size_t encodings = countOf(head, bhttp::field::transfer_encoding);
    // Neither header at all is fine: the request then has no body.
    if (lengths > 1 || encodings > 1 || (lengths && encodings))
        return false;
    if (lengths) {
        auto value = head[bhttp::field::content_length];
        // Catches a repeat folded into one field, such as "5, 5".
        if (value.empty() || value.find(',') != beast::string_view::npos)
            return false;
    }
    if (encodings) {
        // Chunked coding came with HTTP/1.1; an older client cannot mean it.
        if (head.version() < 11)
            return false;
        auto value = head[bhttp::field::transfer_encoding];
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        // Chunked must stand alone: "gzip, chunked" is refused.
        if (!beast::iequals(value, "chunked"))
            return false;
    }
    return true;
}

// The fields' bytes as they would stand in a head, for counting what the
// trailers of a chunked body add to it.
std::size_t fieldBytes(const bhttp::request_header<>& head)
{
    std::size_t bytes = 0;
    for (const auto& field : head)
        bytes += field.name_string().size() + field.value().size() + 4;
    return bytes;
}

// The most a connection's read buffer holds: a whole head, or one chunk
// line or trailer, and room for a read. Nothing larger has to be held at
// once, so nothing larger ever is.
std::size_t bufferLimit(const HttpLimits& limits)
{
    return limits.largestHead + 16 * 1024;
}

const std::string& refusedFromSource()
{
    static const std::string answer = [] {
        const std::string body = "Too Many Requests: too many connections from here\n";
        return "HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/plain; charset=utf-8\r\n"
               "X-Content-Type-Options: nosniff\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }();
    return answer;
}

class Connection final : public AnswerChannel,
                         public ConnectionControl,
                         public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, std::shared_ptr<ConnectionHub> hub, ThreadConnections& thread, std::string source)
        : m_context(thread.context), m_thread(thread), m_stream(std::move(socket)),
          m_buffer(bufferLimit(hub->limits)), m_parkTimer(m_stream.get_executor()), m_idleTimer(m_stream.get_executor()), m_hub(std::move(hub)),
          m_source(std::move(source))
    {
        beast::error_code ignored;
        auto peer = m_stream.socket().remote_endpoint(ignored);
        m_peer = ignored ? std::string() : ClientAddress::normalised(peer.address().to_string());
        m_fromProxy = m_hub->clients.isTrusted(m_peer);
        m_stream.socket().set_option(tcp::no_delay(true), ignored);
        // Its own writes try the socket without waiting (see writeAnswer).
        m_stream.socket().non_blocking(true, ignored);
        m_onChunkHeader = [this](std::uint64_t, beast::string_view extensions, beast::error_code& error) {
            m_extraHeadBytes += extensions.size();
            if (m_headBytes + m_extraHeadBytes > limits().largestHead)
                error = bhttp::error::header_limit;
        };
    }

    void start()
    {
        m_listed = m_thread.all.insert(m_thread.all.end(), weak_from_this());
        readHead();
    }

    void send(SharedAnswer answer, std::string logNote) override
    {
        if (m_hub->finished)
            return;
        asio::dispatch(m_stream.get_executor(), [self = shared_from_this(), answer = std::move(answer),
                                                 logNote = std::move(logNote)]() mutable {
            self->m_logNote = std::move(logNote);
            self->write(std::move(answer));
        });
    }

    void whenGone(std::function<void()> gone) override
    {
        if (m_hub->finished)
            return;
        asio::dispatch(m_stream.get_executor(), [self = shared_from_this(), gone = std::move(gone)]() mutable {
            if (self->m_phase == Phase::answering)
                self->m_whenGone = std::move(gone);
        });
    }

    void startTimer(std::chrono::milliseconds wait, std::function<void()> due) override
    {
        if (m_hub->finished)
            return;
        asio::dispatch(m_stream.get_executor(), [self = shared_from_this(), wait, due = std::move(due)]() mutable {
            if (self->m_phase != Phase::answering)
                return;
            self->m_parkTimer.expires_after(wait);
            self->m_parkTimer.async_wait([due = std::move(due)](beast::error_code error) {
                if (!error)
                    due();
            });
            self->watchClient();
        });
    }

    void closeIfIdle() override
    {
        bool nothingYet = m_phase == Phase::idle ||
                          (m_phase == Phase::head && m_parser && !m_parser->got_some() && m_buffer.size() == 0);
        if (nothingYet)
            close();
    }

    void closeNow() override { close(); }

private:
    // Completions that arrive after a change of phase check this to see whether they still apply;
    // closed is final.
    enum class Phase { idle, head, body, answering, writing, lingering, closed };

    const HttpLimits& limits() const { return m_hub->limits; }

    // Between requests: nothing is owed, so the keep-alive deadline runs
    // until the next request's first byte.
    void awaitNextRequest()
    {
        if (m_hub->stopping)
            return close();
        if (m_buffer.size() > 0)
            return readHead();
        m_phase = Phase::idle;
        // What a large request grew the buffer to goes back while idle.
        if (m_buffer.capacity() > 16 * 1024)
            m_buffer.shrink_to_fit();
        listIdle();
        keepIdleDeadline(m_hub->busy() ? limits().busyKeepAliveTimeout : limits().keepAliveTimeout);
        m_stream.socket().async_read_some(m_buffer.prepare(4096), [self = shared_from_this()](
                                                                      beast::error_code error, std::size_t got) {
            self->unlistIdle();
            if (error || self->m_phase == Phase::closed)
                return self->close();
            self->m_buffer.commit(got);
            self->readHead();
        });
    }

    // The keep-alive deadline without setting a timer for every request:
    // once set, the timer stays set while requests keep coming, and when
    // it rings before the deadline in force then, it is set for that one.
    void keepIdleDeadline(SteadyClock::duration timeout)
    {
        m_idleDeadline = SteadyClock::now() + timeout;
        if (!m_idleTimerSet || m_idleTimer.expiry() > m_idleDeadline)
            setIdleTimer();
    }

    void setIdleTimer()
    {
        m_idleTimerSet = true;
        m_idleTimer.expires_at(m_idleDeadline);
        m_idleTimer.async_wait([self = shared_from_this()](beast::error_code error) {
            if (error != asio::error::operation_aborted)
                self->idleTimerRang();
        });
    }

    void idleTimerRang()
    {
        m_idleTimerSet = false;
        if (m_phase != Phase::idle)
            return;
        if (SteadyClock::now() >= m_idleDeadline)
            return close();
        setIdleTimer();
    }

    void listIdle()
    {
        if (m_idleListed)
            return;
        m_idle = m_thread.idle.insert(m_thread.idle.end(), {this, ThreadConnections::Clock::now()});
        m_idleListed = true;
        if (m_thread.idle.size() == 1)
            m_thread.idleChanged();
        if (m_hub->open.load(std::memory_order_relaxed) >= m_hub->mostConnections && m_hub->idleAtTheCap)
            m_hub->idleAtTheCap();
    }

    void unlistIdle()
    {
        if (!m_idleListed)
            return;
        const bool wasLongest = m_idle == m_thread.idle.begin();
        m_thread.idle.erase(m_idle);
        m_idleListed = false;
        if (wasLongest)
            m_thread.idleChanged();
    }

    void readHead()
    {
        m_phase = Phase::head;
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(limits().largestHead, UINT32_MAX)));
        m_parser->body_limit(limits().largestBody);
        m_parser->on_chunk_header(m_onChunkHeader);
        m_headBytes = 0;
        m_extraHeadBytes = 0;
        m_headAlone.reset();
        m_parser->eager(false);
        beast::error_code error;
        std::size_t used = 0;
        if (parseBuffered([](const auto& parser) { return parser.is_header_done(); }, error, used)) {
            m_headBytes = used;
            return headRead(error);
        }
        m_stream.expires_after(limits().headTimeout);
        bhttp::async_read_header(m_stream, m_buffer, *m_parser,
                                 [self = shared_from_this(), used](beast::error_code error, std::size_t more) {
                                     self->m_headBytes = used + more;
                                     self->headRead(error);
                                 });
    }

    // Parses what the buffer already holds, as an async read would before
    // reading, but without its trip through the I/O loop and its timer:
    // most requests arrive whole in one read. True when `done` is reached
    // or the parser failed (`error`); false when more must be read.
    template <class Done>
    bool parseBuffered(Done done, beast::error_code& error, std::size_t& used)
    {
        while (!done(*m_parser) && m_buffer.size() > 0) {
            const std::size_t took = m_parser->put(m_buffer.data(), error);
            used += took;
            m_buffer.consume(took);
            if (error == bhttp::error::need_more) {
                error = {};
                return false;
            }
            if (error)
                return true;
            if (took == 0)
                break;
        }
        return done(*m_parser);
    }

    // Past the buffer's room a head, a chunk line or a trailer is too
    // long to hold.
    static bool isTooLargeForTheHead(const beast::error_code& error)
    {
        return error == bhttp::error::header_limit || error == bhttp::error::buffer_overflow;
    }

    void headRead(beast::error_code error)
    {
        if (m_phase == Phase::closed)
            return;
        if (isTooLargeForTheHead(error))
            return refuse(431, "Request Header Fields Too Large");
        if (error == bhttp::error::body_limit)
            return refuse(413, "Payload Too Large");
        if (endsTheConnection(error))
            return close();
        if (error)
            return refuse(400, "Bad Request");
        const auto& head = m_parser->get().base();
        m_keepAlive = m_parser->get().keep_alive();
        m_oldVersion = head.version() < 11;
        if (!hasSoundFraming(head))
            return refuse(400, "Bad Request: the body's length is not said once and one way");
        if (countOf(head, bhttp::field::host) > 1 || (!m_oldVersion && countOf(head, bhttp::field::host) == 0))
            return refuse(400, "Bad Request: one Host header is needed");
        if (auto host = head[bhttp::field::host]; !host.empty() || !m_oldVersion) {
            if (!m_hub->service.hosts.allows(std::string_view(host.data(), host.size())))
                return refuse(400, "Bad Request: this server does not answer for that host name");
        }
        auto target = head.target();
        if (!RequestTarget::pathOf(std::string_view(target.data(), target.size())))
            return refuse(400, "Bad Request: the path has a dot segment");
        m_fieldBytes = fieldBytes(head);
        if (m_parser->chunked())
            m_headAlone = head;
        beginRequest();
        if (m_parser->is_done())
            return dispatch();
        if (beast::iequals(head[bhttp::field::expect], "100-continue"))
            return sendContinue();
        readBody();
    }

    void sendContinue()
    {
        // Static, because the bytes must outlive this call while the write is pending.
        static constexpr std::string_view proceed = "HTTP/1.1 100 Continue\r\n\r\n";
        m_stream.expires_after(limits().sendTimeout);
        asio::async_write(m_stream, asio::buffer(proceed.data(), proceed.size()),
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                              if (error)
                                  return self->close();
                              self->readBody();
                          });
    }

    void readBody()
    {
        m_phase = Phase::body;
        m_parser->eager(true);
        beast::error_code error;
        std::size_t used = 0;
        if (parseBuffered([](const auto& parser) { return parser.is_done(); }, error, used))
            return bodyRead(error);
        m_stream.expires_after(limits().bodyTimeout);
        bhttp::async_read(m_stream, m_buffer, *m_parser, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->bodyRead(error);
        });
    }

    void bodyRead(beast::error_code error)
    {
        if (m_phase == Phase::closed)
            return;
        if (isTooLargeForTheHead(error))
            return refuse(431, "Request Header Fields Too Large: chunk extensions or trailers");
        if (error == bhttp::error::body_limit)
            return refuse(413, "Payload Too Large");
        if (endsTheConnection(error))
            return close();
        if (error)
            return refuse(400, "Bad Request");
        // The trailers joined the head's fields: together they keep to
        // the head's limit.
        const std::size_t trailers = fieldBytes(m_parser->get().base()) - m_fieldBytes;
        if (m_headBytes + m_extraHeadBytes + trailers > limits().largestHead)
            return refuse(431, "Request Header Fields Too Large: chunk extensions or trailers");
        dropTrailers();
        dispatch();
    }

    // The parser adds trailers to the head's fields (each beside a field
    // of its name). They are not the head: a proxy checks and rewrites only
    // the head, so an If-None-Match or X-Forwarded-For sent after the body
    // must change nothing.
    void dropTrailers()
    {
        if (!m_headAlone)
            return;
        m_parser->get().base() = std::move(*m_headAlone);
        m_headAlone.reset();
    }

    void beginRequest()
    {
        // The logged time runs from here, so it includes receiving the body and sending the
        // answer.
        m_headDone = SteadyClock::now();
        m_inRequest = true;
        m_hub->requestBegan();
    }

    void endRequest()
    {
        if (!m_countedClient.empty()) {
            m_hub->requestsBySource->remove(m_countedClient);
            m_countedClient.clear();
        }
        if (!m_inRequest)
            return;
        m_inRequest = false;
        m_hub->requestEnded();
    }

    std::shared_ptr<HttpRequest> takeRequest()
    {
        auto message = m_parser->release();
        auto request = std::make_shared<HttpRequest>();
        request->method = std::string(message.method_string());
        auto target = message.target();
        RequestTarget::split(std::string_view(target.data(), target.size()), request->path, request->query);
        auto type = message[bhttp::field::content_type];
        request->contentType.assign(type.data(), type.size());
        request->ifNoneMatch = joinedFields(message.base(), bhttp::field::if_none_match);
        request->cookie = joinedFields(message.base(), bhttp::field::cookie);
        request->csrfToken = joinedFields(message.base(), beast::string_view("X-CSRF-Token"));
        request->remoteAddress =
            m_fromProxy ? m_hub->clients.of(m_peer, joinedFields(message.base(), beast::string_view("X-Forwarded-For")))
                        : m_peer;
        request->body = std::move(message.body());
        m_parser.reset();
        return request;
    }

    void dispatch()
    {
        m_phase = Phase::answering;
        m_stream.expires_never();
        auto request = takeRequest();
        m_request = request;
        // A proxy's connections carry every client behind it, so its
        // clients are counted by their requests under way instead.
        if (m_fromProxy) {
            std::string client = ClientAddress::sourceOf(request->remoteAddress);
            if (!m_hub->requestsBySource->tryAdd(client))
                return write(std::make_shared<const HttpAnswer>(
                    HttpAnswer::failure(429, "Too Many Requests: too many requests under way from here")));
            m_countedClient = std::move(client);
        }
        // The handler may answer before it returns; write() then runs
        // right here, so nothing may follow this call.
        m_hub->service.handler(HttpExchange(std::move(request), shared_from_this()));
    }

    // While a parked exchange waits, a read stays armed so a client that
    // goes away is seen at once rather than at the answer. Bytes that
    // come meanwhile (a pipelined request) are kept for later.
    void watchClient()
    {
        if (m_watching || m_phase != Phase::answering)
            return;
        const std::size_t room = std::min<std::size_t>(4096, m_buffer.max_size() - m_buffer.size());
        if (room == 0)
            return;
        m_watching = true;
        m_stream.socket().async_read_some(m_buffer.prepare(room), [self = shared_from_this()](
                                                                      beast::error_code error, std::size_t got) {
            self->watched(error, got);
        });
    }

    void watched(beast::error_code error, std::size_t got)
    {
        m_watching = false;
        if (m_phase == Phase::closed)
            return;
        if (error == asio::error::operation_aborted) {
            if (m_afterWatch)
                std::exchange(m_afterWatch, nullptr)();
            return;
        }
        if (error)
            return close();
        m_buffer.commit(got);
        watchClient();
    }

    void write(SharedAnswer answer)
    {
        if (m_phase != Phase::answering)
            return;
        m_parkTimer.cancel();
        m_whenGone = nullptr;
        m_phase = Phase::writing;
        m_answer = std::move(answer);
        if (m_watching) {
            // The watching read ends first; the answer goes once it has.
            m_afterWatch = [this] { writeAnswer(); };
            beast::error_code ignored;
            m_stream.socket().cancel(ignored);
            return;
        }
        writeAnswer();
    }

    void writeAnswer()
    {
        const HttpAnswer& sent = *m_answer;
        m_status = sent.status;
        if (sent.status == 200 && !m_request->ifNoneMatch.empty() &&
            EntityTag::matches(m_request->ifNoneMatch, sent.entityTag))
            m_status = 304;
        if (m_hub->stopping)
            m_keepAlive = false;
        const bool withBody = !carriesNoBody(m_status) && !m_request->isHead();
        composeHead(sent);
        if (sent.file) {
            m_stream.expires_after(limits().sendTimeout);
            m_fileSent = 0;
            m_fileChunk.resize(64 * 1024);
            asio::async_write(m_stream, asio::buffer(m_head), [self = shared_from_this(), withBody](
                                                                  beast::error_code error, std::size_t) {
                if (error || !withBody)
                    return self->written(error);
                self->writeFilePiece();
            });
            return;
        }
        std::array<asio::const_buffer, 2> buffers{
            asio::buffer(m_head), withBody ? asio::buffer(sent.body) : asio::const_buffer()};
        // The socket usually has room for the whole answer: sent at once,
        // it needs no deadline and no trip through the I/O loop. Not when
        // requests wait in the buffer, so that pipelined ones cannot nest
        // one in another's call.
        std::size_t sentNow = 0;
        if (m_buffer.size() == 0) {
            beast::error_code error;
            sentNow = m_stream.socket().write_some(buffers, error);
            if (error == asio::error::would_block || error == asio::error::try_again)
                sentNow = 0;
            else if (error)
                return written(error);
            if (sentNow == asio::buffer_size(buffers))
                return written({});
        }
        beast::buffers_suffix<std::array<asio::const_buffer, 2>> rest(buffers);
        rest.consume(sentNow);
        m_stream.expires_after(limits().sendTimeout);
        asio::async_write(m_stream, rest,
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                              self->written(error);
                          });
    }

    // One piece of a file body at a time, so a slow reader holds one
    // piece, not the file.
    void writeFilePiece()
    {
        const OpenFile& file = *m_answer->file;
        if (m_fileSent >= file.size()) {
            m_fileChunk = {};
            return written({});
        }
        const auto most = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(m_fileChunk.size()), file.size() - m_fileSent));
        const std::int64_t got = file.readAt(m_fileSent, m_fileChunk.data(), most);
        if (got <= 0) {
            // The file shrank or failed under us: the length said cannot
            // be kept, so the connection ends.
            m_fileChunk = {};
            return written(asio::error::broken_pipe);
        }
        m_fileSent += got;
        m_stream.expires_after(limits().sendTimeout);
        asio::async_write(m_stream, asio::buffer(m_fileChunk.data(), static_cast<std::size_t>(got)),
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                              if (error)
                                  return self->written(error);
                              self->writeFilePiece();
                          });
    }

    void composeHead(const HttpAnswer& sent)
    {
        m_head.clear();
        m_head.append("HTTP/1.1 ");
        m_head.append(std::to_string(m_status));
        m_head.push_back(' ');
        m_head.append(reasonOf(m_status));
        m_head.append("\r\n");
        if (m_status != 304) {
            appendHeader(m_head, "Content-Type", sent.contentType);
            if (!carriesNoBody(m_status))
                appendHeader(m_head, "Content-Length",
                             std::to_string(sent.file ? static_cast<std::size_t>(sent.file->size()) : sent.body.size()));
        }
        appendHeader(m_head, "X-Content-Type-Options", "nosniff");
        if (!sent.entityTag.empty())
            appendHeader(m_head, "ETag", sent.entityTag);
        for (const auto& [name, value] : sent.headers)
            appendHeader(m_head, name, value);
        appendHeader(m_head, "Date", dateNow());
        if (!m_keepAlive)
            appendHeader(m_head, "Connection", "close");
        else if (m_oldVersion)
            appendHeader(m_head, "Connection", "keep-alive");
        m_head.append("\r\n");
    }

    void written(beast::error_code error)
    {
        if (m_phase == Phase::closed)
            return;
        logAnswer();
        m_answer.reset();
        m_request.reset();
        m_logNote.clear();
        endRequest();
        if (error)
            return close();
        if (!m_keepAlive)
            return closeAfterAnswer();
        awaitNextRequest();
    }

    void logAnswer()
    {
        if (!m_hub->service.log)
            return;
        double milliseconds = std::chrono::duration<double, std::milli>(SteadyClock::now() - m_headDone).count();
        m_hub->service.log(*m_request, m_logNote, m_status, milliseconds);
    }

    // A refusal ends the connection: what follows in the stream cannot be
    // trusted to start a request.
    void refuse(int status, std::string message)
    {
        if (!m_inRequest)
            beginRequest();
        m_keepAlive = false;
        auto request = std::make_shared<HttpRequest>();
        // With a complete head the log shows the real method and target; a head that could not be
        // read is logged as "-".
        if (m_parser && m_parser->is_header_done()) {
            const auto& head = m_parser->get().base();
            request->method = std::string(head.method_string());
            auto target = head.target();
            RequestTarget::split(std::string_view(target.data(), target.size()), request->path, request->query);
        } else {
            request->method = "-";
            request->path = "-";
        }
        // The head above is a reference into the parser, so the parser goes only after the values
        // are taken.
        m_parser.reset();
        m_request = std::move(request);
        // write() accepts an answer in this phase alone, and a refusal can come from the head or
        // the body phase.
        m_phase = Phase::answering;
        write(std::make_shared<const HttpAnswer>(HttpAnswer::failure(status, std::move(message))));
    }

    void closeAfterAnswer()
    {
        beast::error_code ignored;
        // Ends our side, so the client sees the answer is complete. Closing fully with unread
        // input could make TCP send a reset, and the client might lose the answer.
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        m_phase = Phase::lingering;
        m_buffer.consume(m_buffer.size());
        // One deadline for the whole linger: linger() does not renew it, so a client that keeps
        // sending cannot hold the connection.
        m_stream.expires_after(limits().lingerTime);
        linger();
    }

    void linger()
    {
        // The bytes are not committed, so they are overwritten by the next read and the buffer
        // does not grow.
        m_stream.async_read_some(m_buffer.prepare(16 * 1024), [self = shared_from_this()](beast::error_code error,
                                                                                          std::size_t) {
            if (error || self->m_phase != Phase::lingering)
                return self->close();
            self->m_buffer.consume(self->m_buffer.size());
            self->linger();
        });
    }

    void close()
    {
        if (m_phase == Phase::closed)
            return;
        const bool parked = m_phase == Phase::answering;
        m_phase = Phase::closed;
        m_parkTimer.cancel();
        m_idleTimer.cancel();
        unlistIdle();
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.close();
        endRequest();
        m_thread.all.erase(m_listed);
        if (!m_source.empty())
            m_hub->connectionsBySource->remove(m_source);
        m_hub->open.fetch_sub(1);
        if (parked && m_whenGone)
            std::exchange(m_whenGone, nullptr)();
        m_afterWatch = nullptr;
        if (m_hub->connectionClosed)
            m_hub->connectionClosed();
    }

    std::shared_ptr<asio::io_context> m_context;
    ThreadConnections& m_thread;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    asio::steady_timer m_parkTimer;
    asio::steady_timer m_idleTimer;
    SteadyClock::time_point m_idleDeadline;
    bool m_idleTimerSet = false;
    std::shared_ptr<ConnectionHub> m_hub;
    std::string m_source;
    std::string m_peer;
    bool m_fromProxy = false;
    std::string m_countedClient;
    std::list<std::weak_ptr<ConnectionControl>>::iterator m_listed;
    std::list<ThreadConnections::Idle>::iterator m_idle;
    bool m_idleListed = false;
    std::optional<bhttp::request_parser<bhttp::string_body>> m_parser;
    std::function<void(std::uint64_t, beast::string_view, beast::error_code&)> m_onChunkHeader;
    std::size_t m_headBytes = 0;
    std::size_t m_extraHeadBytes = 0;
    std::size_t m_fieldBytes = 0;
    std::optional<bhttp::request_header<>> m_headAlone;
    Phase m_phase = Phase::head;
    bool m_inRequest = false;
    bool m_keepAlive = true;
    bool m_oldVersion = false;
    bool m_watching = false;
    std::function<void()> m_afterWatch;
    std::function<void()> m_whenGone;
    SteadyClock::time_point m_headDone;
    std::shared_ptr<const HttpRequest> m_request;
    SharedAnswer m_answer;
    std::string m_logNote;
    int m_status = 0;
    std::string m_head;
    std::vector<char> m_fileChunk;
    std::int64_t m_fileSent = 0;
};

} // namespace

void serveConnection(tcp::socket socket, std::shared_ptr<ConnectionHub> hub, ThreadConnections& thread,
                     std::string source)
{
    auto executor = socket.get_executor();
    asio::post(executor, [socket = std::move(socket), hub = std::move(hub), &thread, source = std::move(source)]() mutable {
        std::make_shared<Connection>(std::move(socket), std::move(hub), thread, std::move(source))->start();
    });
}

void refuseConnection(tcp::socket socket)
{
    // Written without waiting: a socket just accepted has room for it,
    // and a client that takes nothing gets nothing more.
    beast::error_code ignored;
    socket.non_blocking(true, ignored);
    socket.send(asio::buffer(refusedFromSource()), tcp::socket::message_flags(0), ignored);
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

} // namespace server::http
