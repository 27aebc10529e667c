#pragma once
// The event-driven HTTP/1.1 server every service of brazzly-server answers
// through. A few I/O threads serve every connection; a handler runs on the
// I/O thread of its connection and must not block there: it answers from
// memory at once, or hands the exchange to a worker pool, or parks it.
//
//   auto listening = HttpServer::listen(settings);   // bound: port() known
//   (*listening)->serve({handler, hostCheck, log});  // accepting from now on
//   ...
//   server->stopAccepting();            // graceful stop: no new connections,
//   server->finishAnswersInFlight();    // idle ones closed, answers finish,
//   server->stop();                     // then everything closes
//
// Before a handler sees a request the server has read all of it within
// the limits' deadlines and sizes, checked its framing (one body length,
// said one way; otherwise 400 and the connection closes), its Host and its
// path (no dot segments), and counted it against its source's cap.
// After the handler it turns an answer whose tag the client already has
// into 304 and leaves a HEAD answer's body out.

#include "platform/base/Result.h"
#include "server/http/ClientAddress.h"
#include "server/http/HostCheck.h"
#include "server/http/HttpExchange.h"
#include "server/http/HttpLimits.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace server::http {

class HttpServer {
public:
    struct Settings {
        std::string host = "127.0.0.1";
        int port = 0;
        std::size_t ioThreads = usableCores();
        HttpLimits limits;
        ClientAddress clients;
    };

    using Handler = std::function<void(HttpExchange exchange)>;
    // After each answer has gone out: the request, the status sent and
    // the milliseconds from the end of the head to the end of the answer.
    // Requests refused before they could be read carry "-" for method
    // and path.
    // `note` is what the handler gave HttpExchange::noteForLog.
    using AnswerLog =
        std::function<void(const HttpRequest& request, std::string_view note, int status, double milliseconds)>;

    struct Service {
        Handler handler;
        HostCheck hosts;
        AnswerLog log;
    };

    static platform::Result<std::unique_ptr<HttpServer>> listen(Settings settings);

    // The cores this process may run on, the default I/O thread count.
    static std::size_t usableCores();

    struct Token {
        explicit Token() = default;
    };
    explicit HttpServer(Token);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const;
    // The connection cap in force: the setting, lowered to what the
    // process may open.
    std::size_t mostConnections() const;

    void serve(Service service);

    // No new connections; idle ones close, and every answer from now on
    // closes its connection.
    void stopAccepting();
    // Waits until no request is being read or answered, at most the
    // limits' stopGrace. False when some were still under way.
    bool finishAnswersInFlight();
    // Closes every connection and joins the I/O threads. Safe to call
    // more than once; the destructor calls it.
    void stop();

    std::size_t openConnections() const;

    struct Parts;

private:
    std::unique_ptr<Parts> m_parts;
};

} // namespace server::http
