// The HTTP layer on its own, on a free loopback port: what it reads, what
// it refuses before a handler sees anything, how it answers, and how it
// stops. Limits are set small so the deadlines pass in a fraction of a
// second.

#include "RawConnection.h"

#include "server/http/HttpServer.h"
#include "server/http/OpenFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace server::http::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A running server whose handler picks its behaviour by path, so a test can choose between an
// answer at once, one after a delay, one the test gives itself, and an echo of what was read.
// `handled` counts requests that reached the handler, so a request refused by the HTTP layer
// leaves it alone. The handler runs beside the test's own thread, which is why the counters are
// atomic and the two vectors are used under the mutex.
class TestServer {
public:
    // Listening and serving are two steps: the limits and proxies are settled when the port is
    // opened, the handler and the host names when serving starts. gtest's ASSERT macros cannot be
    // used in a constructor, so a failure to listen is thrown.
    explicit TestServer(HttpLimits limits = {}, std::vector<std::string> trustedProxies = {},
                        std::vector<std::string> names = {})
    {
        HttpServer::Settings settings;
        settings.limits = limits;
        settings.clients = ClientAddress(std::move(trustedProxies));
        auto listening = HttpServer::listen(std::move(settings));
        if (!listening)
            throw std::runtime_error(listening.errorText());
        server = std::move(*listening);
        HttpServer::Service service;
        // The handler keeps a pointer to this object. The mutex among the members already rules
        // out copying or moving it, so the pointer stays good while the object lives.
        service.handler = [this](HttpExchange exchange) { handle(exchange); };
        service.hosts = HostCheck(std::move(names));
        server->serve(std::move(service));
    }

    int port() const { return server->port(); }

    // The exchanges parked by /park once `count` have arrived, or those
    // there are after two seconds.
    std::vector<HttpExchange> waitForParked(std::size_t count)
    {
        // The lock taken in the body is released before the loop's sleep, so the handler can park
        // an exchange between two looks.
        for (auto until = Clock::now() + 2s; Clock::now() < until; std::this_thread::sleep_for(5ms)) {
            std::lock_guard lock(mutex);
            if (parked.size() >= count)
                break;
        }
        std::lock_guard lock(mutex);
        // The exchanges are moved out, not copied: when the caller lets go of them, no copy
        // remains here to keep a request open, and a later call counts newly parked ones alone.
        return std::exchange(parked, {});
    }

    std::unique_ptr<HttpServer> server;
    std::atomic<int> handled{0};
    std::atomic<int> gone{0};
    std::mutex mutex;
    std::vector<HttpExchange> parked;
    std::vector<HttpRequest> seen;

private:
    void handle(const HttpExchange& exchange)
    {
        const HttpRequest& request = exchange.request();
        ++handled;
        {
            // The lock covers just the push, because the /park branch below takes the same mutex
            // again and it is not recursive.
            std::lock_guard lock(mutex);
            seen.push_back(request);
        }
        if (request.path == "/tagged") {
            HttpAnswer answer = HttpAnswer::text("tagged body");
            answer.entityTag = "\"v1\"";
            exchange.answer(std::move(answer));
        } else if (request.path == "/park") {
            // The stored copy keeps the request open after the handler returns. Without it the
            // last copy would go unanswered, and the client would get a 500.
            std::lock_guard lock(mutex);
            parked.push_back(exchange);
        } else if (request.path == "/wait") {
            exchange.answerAfter(150ms, [] { return HttpAnswer::text("due"); });
        } else if (request.path == "/long-wait") {
            // The second function runs if the client leaves before the ten seconds are over.
            // Counting those calls lets a test see the drop without waiting for the deadline.
            exchange.answerAfter(
                10s, [] { return HttpAnswer::text("due"); }, [this] { ++gone; });
        } else {
            exchange.answer(HttpAnswer::text(request.method + " " + request.path + " [" + request.body + "] from " +
                                             request.remoteAddress));
        }
    }
};

// The blank line that ends the head is added here, so `extra` must be whole header lines, each
// with its own line end.
std::string get(const std::string& path, const std::string& extra = "")
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// Takes all that follows the first blank line, so the text should hold a single answer; with
// several, the later ones would count as body. Text without a blank line gives an empty body.
std::string bodyOf(const std::string& answer)
{
    std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

TEST(HttpServer, AnswersKeepsTheConnectionAndReadsPipelinedRequestsInTurn)
{
    TestServer server;
    RawConnection client(server.port());
    // Both requests leave in one send, before the first is answered. Content-Length tells the
    // server that the second one ends after abc, and the answers must come in the order of the
    // requests.
    ASSERT_TRUE(client.send(get("/one") + "POST /two HTTP/1.1\r\nHost: localhost\r\nContent-Length: 3\r\n\r\nabc"));
    std::string first = client.readAnswer();
    std::string second = client.readAnswer();
    EXPECT_EQ(first.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << first;
    EXPECT_NE(first.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos) << first;
    EXPECT_EQ(bodyOf(first), "GET /one [] from 127.0.0.1");
    EXPECT_EQ(bodyOf(second), "POST /two [abc] from 127.0.0.1");
    EXPECT_FALSE(client.closedWithin(100ms)) << "a kept-alive connection stays open";
}

TEST(HttpServer, ABodyIsReadOnEveryMethodSoNoSecondRequestHidesInIt)
{
    TestServer server;
    // The body of the GET is itself a complete request. A server that passed over Content-Length
    // on a GET would take these bytes for a second request and answer twice; here they must come
    // back as the echoed body.
    const std::string hidden = get("/hidden");
    RawConnection client(server.port());
    ASSERT_TRUE(client.send("GET /visible HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                            std::to_string(hidden.size()) + "\r\n\r\n" + hidden));
    // The request asks for the connection to close, so the stream ends by itself and shows any
    // answer too many.
    std::string stream = client.readUntilClosed();
    EXPECT_EQ(answersIn(stream), 1) << stream;
    EXPECT_EQ(bodyOf(stream), "GET /visible [" + hidden + "] from 127.0.0.1");
    EXPECT_EQ(server.handled, 1);
}

TEST(HttpServer, UnsoundFramingIsRefusedWith400AndTheConnectionCloses)
{
    TestServer server;
    // None of these heads is accepted as saying where the body ends. Two lengths are refused even
    // when they agree, a length beside chunked is refused in either order, and so is any coding
    // here other than a single chunked.
    const std::vector<std::string> heads = {
        "Content-Length: 3\r\nContent-Length: 4\r\n",
        "Content-Length: 3\r\nContent-Length: 3\r\n",
        "Content-Length: 3, 3\r\n",
        "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n",
        "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n",
        "Transfer-Encoding: gzip\r\n",
        "Transfer-Encoding: gzip, chunked\r\n",
        "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n",
        "Content-Length: -3\r\n",
    };
    for (const std::string& head : heads) {
        RawConnection client(server.port());
        // A whole request follows the body. If the server settled on some end of the body and read
        // on, it would answer /smuggled as well, so a refusal has to be the last thing on the
        // connection.
        ASSERT_TRUE(client.send("POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\n" + head + "\r\nabc" + get("/smuggled")));
        std::string stream = client.readUntilClosed();
        EXPECT_EQ(stream.rfind("HTTP/1.1 400 ", 0), 0u) << head << stream;
        EXPECT_EQ(answersIn(stream), 1) << head << stream;
        EXPECT_NE(stream.find("Connection: close\r\n"), std::string::npos) << head;
    }
    // Zero for all the heads together: the refusals came before the handler.
    EXPECT_EQ(server.handled, 0);
    // A chunked body, said once, is read.
    RawConnection chunked(server.port());
    ASSERT_TRUE(chunked.send("POST /c HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                             "3\r\nabc\r\n0\r\n\r\n"));
    EXPECT_EQ(bodyOf(chunked.readAnswer()), "POST /c [abc] from 127.0.0.1");
}

TEST(HttpServer, HeadsAndBodiesOverTheirLimitsAreRefused)
{
    HttpLimits limits;
    limits.largestHead = 2048;
    limits.largestBody = 100;
    TestServer server(limits);
    struct Case {
        std::string request;
        const char* status;
    };
    // The chunked case announces no total in its head: 80 is hexadecimal for a chunk of 128 bytes,
    // which is over the limit of 100. The first case has a head of more than 4096 bytes against a
    // limit of 2048.
    const std::vector<Case> cases = {
        {get("/big", "X-Filler: " + std::string(4096, 'a') + "\r\n"), "HTTP/1.1 431 "},
        {"POST /big HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 101\r\n\r\n" + std::string(101, 'b'),
         "HTTP/1.1 413 "},
        {"POST /big HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n80\r\n" + std::string(128, 'c') +
             "\r\n0\r\n\r\n",
         "HTTP/1.1 413 "},
    };
    for (const Case& c : cases) {
        RawConnection client(server.port());
        ASSERT_TRUE(client.send(c.request));
        std::string answer = client.readUntilClosed();
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer.substr(0, 200);
    }
    EXPECT_EQ(server.handled, 0);
    // Exactly 100 bytes must pass, so the limit is the largest size allowed and not the first one
    // refused.
    RawConnection fits(server.port());
    ASSERT_TRUE(fits.send("POST /fits HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n" +
                          std::string(100, 'd')));
    EXPECT_EQ(fits.readAnswer().rfind("HTTP/1.1 200 ", 0), 0u);
}

TEST(HttpServer, OnlyTheUploadPathTakesLargerBodies)
{
    HttpLimits limits;
    limits.largestBody = 100;
    limits.uploadPath = "/up";
    limits.largestUpload = 1000;
    TestServer server(limits);
    auto sized = [](const std::string& path, std::size_t size) {
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(size) +
               "\r\n\r\n" + std::string(size, 'u');
    };
    // A chunk's size is written in hexadecimal: 1000 becomes 3e8 and 101 becomes 65. With its line
    // end and the closing zero byte that fits well within the 16 characters of `line`.
    auto chunked = [](const std::string& path, std::size_t size) {
        char line[16];
        std::snprintf(line, sizeof line, "%zx\r\n", size);
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" + line +
               std::string(size, 'u') + "\r\n0\r\n\r\n";
    };
    struct Case {
        std::string request;
        const char* status;
    };
    // The larger limit also holds below the upload path, and a query does not disturb the match,
    // so /up/7?crop=1 may carry 1000 bytes. Each limit is tried at its exact size and one byte
    // over, with the size announced and, for most of them, chunked too.
    const std::vector<Case> cases = {
        {sized("/up", 1000), "HTTP/1.1 200 "},
        {sized("/up/7?crop=1", 1000), "HTTP/1.1 200 "},
        {chunked("/up", 1000), "HTTP/1.1 200 "},
        {sized("/up", 1001), "HTTP/1.1 413 "},
        {chunked("/up", 1001), "HTTP/1.1 413 "},
        // Elsewhere, and on paths that only begin with the same letters,
        // the ordinary limit holds.
        {sized("/other", 101), "HTTP/1.1 413 "},
        {chunked("/other", 101), "HTTP/1.1 413 "},
        {sized("/upper", 101), "HTTP/1.1 413 "},
        {sized("/other", 100), "HTTP/1.1 200 "},
    };
    for (const Case& c : cases) {
        RawConnection client(server.port());
        ASSERT_TRUE(client.send(c.request));
        std::string answer = client.readAnswer();
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.request.substr(0, 80) << "\n" << answer.substr(0, 200);
    }
    // The four that got through are the three uploads of 1000 bytes and the 100 bytes to /other.
    EXPECT_EQ(server.handled, 4);
}

TEST(HttpServer, ASlowClientIsCutOffWhileOthersAreServed)
{
    HttpLimits limits;
    limits.headTimeout = 400ms;
    limits.bodyTimeout = 400ms;
    TestServer server(limits);
    RawConnection slowHead(server.port());
    RawConnection slowBody(server.port());
    // This head is complete, so what runs here is the timeout for the body; the other connection
    // has yet to send its head.
    ASSERT_TRUE(slowBody.send("POST /slow HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 50\r\n\r\n"));
    const auto began = Clock::now();
    // The head is 39 bytes long, so at one byte every 50 ms it would take nearly two seconds
    // against a timeout of 400 ms. Bytes keep arriving all the while, so a timeout that began
    // again with each byte would not cut it off.
    const std::string head = get("/slow");
    bool headCut = false;
    bool bodyCut = false;
    // A byte every 50 ms on both: neither ever finishes in time.
    for (std::size_t i = 0; i < head.size() && Clock::now() - began < 2s && !(headCut && bodyCut); ++i) {
        // A cut shows either as a failed send or as a closed connection. Once seen it is
        // remembered, and the || then skips any further send on that connection.
        headCut = headCut || !slowHead.send(head.substr(i, 1)) || slowHead.closedWithin(0ms);
        bodyCut = bodyCut || !slowBody.send("x") || slowBody.closedWithin(0ms);
        // A fresh client in every round must be answered within a second, while both slow ones are
        // still being read.
        RawConnection other(server.port());
        ASSERT_TRUE(other.send(get("/other")));
        EXPECT_EQ(other.readAnswer(1s).rfind("HTTP/1.1 200 ", 0), 0u) << "another client waited";
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(headCut || slowHead.closedWithin(200ms));
    EXPECT_TRUE(bodyCut || slowBody.closedWithin(200ms));
    // Both cuts must come well before the slow head could have been finished, so it was the
    // timeout that ended them.
    EXPECT_LT(Clock::now() - began, 1500ms);
}

TEST(HttpServer, AnIdleKeptAliveConnectionIsClosedAfterItsTimeout)
{
    HttpLimits limits;
    limits.keepAliveTimeout = 200ms;
    TestServer server(limits);
    RawConnection client(server.port());
    ASSERT_TRUE(client.send(get("/first")));
    ASSERT_EQ(client.readAnswer().rfind("HTTP/1.1 200 ", 0), 0u);
    // 100 ms is half the timeout, so the connection must still be there; the next check gives the
    // timeout ample time to pass.
    EXPECT_FALSE(client.closedWithin(100ms));
    EXPECT_TRUE(client.closedWithin(1s));
}

TEST(HttpServer, TheKeepAliveTimeoutRunsFromTheLastAnswer)
{
    HttpLimits limits;
    limits.keepAliveTimeout = 300ms;
    TestServer server(limits);
    RawConnection client(server.port());
    // The second request comes within the first one's timeout; the
    // connection then stays open for a whole timeout after it.
    ASSERT_TRUE(client.send(get("/first")));
    ASSERT_EQ(client.readAnswer().rfind("HTTP/1.1 200 ", 0), 0u);
    // Counted from the first answer, the 300 ms would end about 100 ms after the second one,
    // inside the 200 ms for which the connection is checked to be open. Counted from the second
    // answer they end after that check.
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(client.send(get("/second")));
    ASSERT_EQ(client.readAnswer().rfind("HTTP/1.1 200 ", 0), 0u);
    EXPECT_FALSE(client.closedWithin(200ms));
    EXPECT_TRUE(client.closedWithin(1s));
}

TEST(HttpServer, OnlyTheServedHostNamesAreAnswered)
{
    TestServer server({}, {}, {"recipes.example"});
    struct Case {
        std::string head;
        bool answered;
    };
    // Beyond the names themselves, a request needs exactly one Host line: none at all is refused,
    // and so are two, even if the first is a served name. A port that is not a number spoils an
    // otherwise good address.
    const std::vector<Case> cases = {
        {"Host: recipes.example\r\n", true},
        {"Host: RECIPES.example:8080\r\n", true},
        {"Host: localhost:1234\r\n", true},
        {"Host: 127.0.0.1\r\n", true},
        {"Host: [::1]:80\r\n", true},
        {"Host: rebound.attacker.example\r\n", false},
        {"Host: 127.0.0.1:abc\r\n", false},
        {"Host: recipes.example.attacker.example\r\n", false},
        {"", false},
        {"Host: recipes.example\r\nHost: attacker.example\r\n", false},
    };
    for (const Case& c : cases) {
        RawConnection client(server.port());
        ASSERT_TRUE(client.send("GET /page HTTP/1.1\r\n" + c.head + "\r\n"));
        std::string answer = client.readAnswer();
        EXPECT_EQ(answer.rfind(c.answered ? "HTTP/1.1 200 " : "HTTP/1.1 400 ", 0), 0u) << c.head << answer;
    }
}

TEST(HttpServer, AMatchingEntityTagAnswers304WithoutABodyAndHeadLeavesTheBodyOut)
{
    TestServer server;
    struct Case {
        std::string request;
        const char* status;
        const char* body;
    };
    // A star matches whatever tag the answer has, but /untagged has none, so it is sent in full.
    // The list with "v0" and W/"v1" matches through its second entry.
    const std::vector<Case> cases = {
        {get("/tagged"), "HTTP/1.1 200 ", "tagged body"},
        {get("/tagged", "If-None-Match: \"v1\"\r\n"), "HTTP/1.1 304 ", ""},
        {get("/tagged", "If-None-Match: \"v0\", W/\"v1\"\r\n"), "HTTP/1.1 304 ", ""},
        {get("/tagged", "If-None-Match: *\r\n"), "HTTP/1.1 304 ", ""},
        {get("/tagged", "If-None-Match: \"v2\"\r\n"), "HTTP/1.1 200 ", "tagged body"},
        {get("/untagged", "If-None-Match: *\r\n"), "HTTP/1.1 200 ", "GET /untagged [] from 127.0.0.1"},
        {"HEAD /tagged HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 200 ", ""},
    };
    for (const Case& c : cases) {
        RawConnection client(server.port());
        // A second request follows on the same connection. Bytes sent where no body belongs, after
        // a 304 or a HEAD, would stand in front of its answer and turn up as the first one's body.
        ASSERT_TRUE(client.send(c.request + get("/after", "Connection: close\r\n")));
        std::string stream = client.readUntilClosed();
        EXPECT_EQ(stream.rfind(c.status, 0), 0u) << c.request << stream;
        // The next answer follows the first one's end exactly.
        std::size_t next = stream.find("HTTP/1.1 200 OK", 1);
        ASSERT_NE(next, std::string::npos) << c.request << stream;
        const std::string first = stream.substr(0, next);
        EXPECT_EQ(bodyOf(first), c.body) << c.request;
        // The slash matters: "/untagged" does not contain "/tagged", so no tag is expected there.
        // A 304 must carry the tag as the full answer does.
        const bool tagged = c.request.find("/tagged") != std::string::npos;
        EXPECT_EQ(first.find("ETag: \"v1\"\r\n") != std::string::npos, tagged) << c.request;
    }
    RawConnection head(server.port());
    ASSERT_TRUE(head.send("HEAD /tagged HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    // "tagged body" has 11 characters; HEAD announces that length without sending them.
    EXPECT_NE(head.readUntilClosed().find("Content-Length: 11\r\n"), std::string::npos) << "the GET's length";
}

TEST(HttpServer, AParkedExchangeIsAnsweredByItsDeadlineOrByWhoeverComesFirst)
{
    TestServer server;
    RawConnection waiting(server.port());
    ASSERT_TRUE(waiting.send(get("/wait")));
    EXPECT_EQ(bodyOf(waiting.readAnswer()), "due");

    RawConnection parked(server.port());
    ASSERT_TRUE(parked.send(get("/park")));
    std::vector<HttpExchange> exchanges = server.waitForParked(1);
    ASSERT_EQ(exchanges.size(), 1u);
    // The thread takes its own copy, and any copy can answer. The first call wins and returns
    // true, the second returns false and sends nothing. The join makes sure both checks are over
    // before the client reads.
    std::thread([exchange = exchanges.front()] {
        EXPECT_TRUE(exchange.answer(HttpAnswer::text("from another thread")));
        EXPECT_FALSE(exchange.answer(HttpAnswer::text("too late")));
    }).join();
    EXPECT_EQ(bodyOf(parked.readAnswer()), "from another thread");

    // Let go of unanswered, an exchange answers 500 rather than hang.
    ASSERT_TRUE(parked.send(get("/park")));
    exchanges = server.waitForParked(1);
    ASSERT_EQ(exchanges.size(), 1u);
    // waitForParked took the exchange out of the server's list, so this drops the last copy and
    // triggers the 500.
    exchanges.clear();
    EXPECT_EQ(parked.readAnswer().rfind("HTTP/1.1 500 ", 0), 0u);
}

TEST(HttpServer, AStopFinishesAnswersInFlightAndClosesIdleConnections)
{
    TestServer server;
    // This connection has had its answer and is kept alive, so a stop need not wait for it; the
    // next one still has a request under way.
    RawConnection idle(server.port());
    ASSERT_TRUE(idle.send(get("/first")));
    ASSERT_EQ(idle.readAnswer().rfind("HTTP/1.1 200 ", 0), 0u);
    RawConnection inFlight(server.port());
    ASSERT_TRUE(inFlight.send(get("/park")));
    std::vector<HttpExchange> exchanges = server.waitForParked(1);
    ASSERT_EQ(exchanges.size(), 1u);

    // The stop goes in steps: first no newcomers and the idle connections closed, then the wait
    // for answers in flight, and at the end stop() itself.
    server.server->stopAccepting();
    EXPECT_TRUE(idle.closedWithin(1s));
    // The call blocks until the parked exchange is answered, and it is this thread that answers
    // it, so the wait has to run on another one.
    auto finished = std::async(std::launch::async, [&] { return server.server->finishAnswersInFlight(); });
    EXPECT_EQ(finished.wait_for(100ms), std::future_status::timeout) << "the stop waits for the answer";
    exchanges.front().answer(HttpAnswer::text("last one"));
    EXPECT_TRUE(finished.get());
    std::string answer = inFlight.readUntilClosed();
    EXPECT_EQ(bodyOf(answer), "last one");
    // The client did not ask to close; the server says so itself because it is stopping.
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
    RawConnection late(server.port());
    // A late connection may fail, be closed, or get no answer. Which of these happens is left
    // open; being served is what must not happen.
    EXPECT_TRUE(!late.connected() || late.closedWithin(1s) || late.readAnswer(300ms).empty());
    server.server->stop();
}

TEST(HttpServer, PastTheConnectionCapNewcomersWaitUntilOneCloses)
{
    HttpLimits limits;
    limits.mostConnections = 2;
    TestServer server(limits);
    // Both in a request, so neither is idle to make room.
    auto first = std::make_unique<RawConnection>(server.port());
    RawConnection second(server.port());
    ASSERT_TRUE(first->send(get("/park")));
    ASSERT_TRUE(second.send(get("/park")));
    // Waiting for both exchanges makes sure the two places are taken by requests under way before
    // the third client connects.
    std::vector<HttpExchange> parked = server.waitForParked(2);
    ASSERT_EQ(parked.size(), 2u);
    RawConnection third(server.port());
    ASSERT_TRUE(third.send(get("/c")));
    // Past the cap a newcomer gets silence, not a refusal. Its request stays sent and is answered
    // below without being sent again.
    EXPECT_EQ(third.readAnswer(300ms), "") << "served past the cap";
    first.reset();
    // Answered, one finds its client gone and the other idles: room.
    for (const HttpExchange& exchange : parked)
        exchange.answer(HttpAnswer::text("late"));
    parked.clear();
    EXPECT_EQ(bodyOf(third.readAnswer()), "GET /c [] from 127.0.0.1");
}

TEST(HttpServer, ExpectContinueGetsTheGoAheadBeforeTheBody)
{
    TestServer server;
    RawConnection client(server.port());
    // The four bytes of body are held back, as a client that sends Expect: 100-continue may do. If
    // the server waited for the body without giving the go-ahead, neither side would move.
    ASSERT_TRUE(client.send("POST /up HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n"));
    // The interim answer is a bare status line and a blank line; the real answer follows once the
    // body has been read.
    EXPECT_EQ(client.readAnswer(), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(client.send("data"));
    EXPECT_EQ(bodyOf(client.readAnswer()), "POST /up [data] from 127.0.0.1");
}

TEST(HttpServer, TheClientIsTheForwardedAddressOnlyFromATrustedProxy)
{
    TestServer trusting({}, {"127.0.0.1"});
    TestServer plain;
    // The last entry is the one the connecting proxy vouches for. The entry before it is a claim
    // passed along, so even the trusting server must report 198.51.100.4. The plain server sees
    // the same header from an untrusted peer and reports the peer.
    const std::string forwarded = "X-Forwarded-For: 203.0.113.9, 198.51.100.4\r\n";
    RawConnection viaProxy(trusting.port());
    ASSERT_TRUE(viaProxy.send(get("/who", forwarded)));
    EXPECT_EQ(bodyOf(viaProxy.readAnswer()), "GET /who [] from 198.51.100.4");
    RawConnection direct(plain.port());
    ASSERT_TRUE(direct.send(get("/who", forwarded)));
    EXPECT_EQ(bodyOf(direct.readAnswer()), "GET /who [] from 127.0.0.1");
}

// Kilobytes of memory this process holds now.
std::size_t residentKiB()
{
    // Linux gives the figure on a line such as "VmRSS:   1234 kB". Six characters are cut off, and
    // stoul skips the blanks and stops at the unit. Without such a line the result is 0. Client
    // and server share this process, so the figure covers both.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoul(line.substr(6));
    }
    return 0;
}

// After a 200 the connection is left open and idle, which the tests of the caps build on. No
// answer within a second counts as not answered.
bool isAnswered(RawConnection& client, const std::string& path)
{
    return client.send(get(path)) && client.readAnswer(1s).rfind("HTTP/1.1 200 ", 0) == 0;
}

TEST(HttpServer, OneSourcePastItsCapCannotStopAnotherSourceFromBeingServed)
{
    HttpLimits limits;
    limits.connectionsPerSource = 8;
    limits.mostConnections = 20;
    TestServer server(limits);
    // Far more than the whole cap from one address, each kept alive.
    std::vector<std::unique_ptr<RawConnection>> flood;
    int served = 0;
    int refused = 0;
    for (int i = 0; i < 50; ++i) {
        flood.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0.1"));
        ASSERT_TRUE(flood.back()->send(get("/flood")));
        std::string answer = flood.back()->readAnswer(1s);
        served += answer.rfind("HTTP/1.1 200 ", 0) == 0;
        // An empty reading counts as refused too: the connection may be gone before the client
        // could read its 429.
        refused += answer.rfind("HTTP/1.1 429 ", 0) == 0 || answer.empty();
    }
    EXPECT_EQ(served, 8);
    EXPECT_EQ(refused, 42);
    RawConnection other(server.port(), "127.0.0.2");
    EXPECT_TRUE(isAnswered(other, "/other"));
    // A refused connection is never counted, so the source's first eight
    // are all it holds: one closing lets one more in.
    flood.front().reset();
    bool admitted = false;
    for (auto until = Clock::now() + 2s; !admitted && Clock::now() < until; std::this_thread::sleep_for(20ms)) {
        // The server may take a moment to notice the close, so a new connection is tried until one
        // is let in or two seconds have passed.
        RawConnection again(server.port(), "127.0.0.1");
        admitted = isAnswered(again, "/again");
    }
    EXPECT_TRUE(admitted);
}

TEST(HttpServer, AtTheConnectionCapTheLongestIdleConnectionMakesRoom)
{
    HttpLimits limits;
    limits.mostConnections = 3;
    TestServer server(limits);
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(isAnswered(*idle.back(), "/idle"));
        // The pauses set the moments at which the connections go idle clearly apart, so the first
        // is the longest idle one beyond doubt.
        std::this_thread::sleep_for(20ms);
    }
    RawConnection newcomer(server.port());
    EXPECT_TRUE(isAnswered(newcomer, "/newcomer")) << "a newcomer waited behind idle connections";
    EXPECT_TRUE(idle[0]->closedWithin(1s)) << "the longest idle one goes";
    // The connection that went idle last must survive: one newcomer needs one place.
    EXPECT_FALSE(idle[2]->closedWithin(100ms));
}

TEST(HttpServer, ConnectionsThatGoIdleAtTheCapMakeRoomForNewcomers)
{
    HttpLimits limits;
    limits.mostConnections = 2;
    TestServer server(limits);
    // The cap is reached while both are in a request.
    RawConnection first(server.port());
    RawConnection second(server.port());
    ASSERT_TRUE(first.send(get("/park")));
    ASSERT_TRUE(second.send(get("/park")));
    std::vector<HttpExchange> parked = server.waitForParked(2);
    ASSERT_EQ(parked.size(), 2u);
    RawConnection newcomer(server.port());
    ASSERT_TRUE(newcomer.send(get("/newcomer")));
    // Both places hold a request under way, so there is no idle connection to give up and the
    // newcomer has to wait.
    EXPECT_EQ(newcomer.readAnswer(200ms), "");
    // Answered, they idle: the longest idle one goes for the newcomer.
    parked.clear();
    EXPECT_EQ(bodyOf(newcomer.readAnswer()), "GET /newcomer [] from 127.0.0.1");
}

TEST(HttpServer, WhileBusyIdleConnectionsCloseAfterTheShortTimeout)
{
    HttpLimits limits;
    limits.busyConnections = 2;
    limits.busyKeepAliveTimeout = 200ms;
    TestServer server(limits);
    RawConnection idle(server.port());
    ASSERT_TRUE(isAnswered(idle, "/first"));
    // One connection is below the busy mark of 2, so the short timeout of 200 ms is not in force,
    // although more than twice that passes here.
    EXPECT_FALSE(idle.closedWithin(500ms)) << "not busy yet: the long keep-alive timeout holds";
    // A second connection, kept in a request, makes the server busy.
    RawConnection inRequest(server.port());
    ASSERT_TRUE(inRequest.send(get("/park")));
    std::vector<HttpExchange> parked = server.waitForParked(1);
    ASSERT_EQ(parked.size(), 1u);
    // This connection went idle before the server was busy. The short timeout must reach it all
    // the same, not just connections that go idle later.
    EXPECT_TRUE(idle.closedWithin(1s));
    ASSERT_TRUE(parked.front().answer(HttpAnswer::text("still here")));
    EXPECT_EQ(bodyOf(inRequest.readAnswer()), "still here") << "only idle ones close";
}

TEST(HttpServer, ATrustedProxyIsCappedOnlyByItsClientsRequestsUnderWay)
{
    HttpLimits limits;
    limits.connectionsPerSource = 2;
    TestServer server(limits, {"127.0.0.1"});
    auto via = [](const char* client) { return "X-Forwarded-For: " + std::string(client) + "\r\n"; };
    // Five connections from the proxy, past the per-source cap: all read.
    std::vector<std::unique_ptr<RawConnection>> proxy;
    for (int i = 0; i < 5; ++i) {
        proxy.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(proxy.back()->send(get("/park", via("203.0.113.7"))));
    }
    // One client's first two requests wait; its other three are refused.
    std::vector<HttpExchange> parked = server.waitForParked(2);
    ASSERT_EQ(parked.size(), 2u);
    int refused = 0;
    // Will hold the index of a connection whose request is parked. There are two, and the later
    // one is kept; either would serve the checks below.
    int waiting = -1;
    for (int i = 0; i < 5; ++i) {
        // A refusal arrives at once, while a parked request stays silent, so an empty reading
        // marks a request still waiting.
        std::string answer = proxy[i]->readAnswer(300ms);
        if (answer.rfind("HTTP/1.1 429 ", 0) == 0)
            ++refused;
        else if (answer.empty())
            waiting = i;
    }
    EXPECT_EQ(refused, 3);
    // Stops the test if no waiting connection was found, since the index is used below.
    ASSERT_GE(waiting, 0);
    // Another client is not held back.
    RawConnection another(server.port());
    ASSERT_TRUE(another.send(get("/who", via("198.51.100.4"))));
    EXPECT_EQ(bodyOf(another.readAnswer()), "GET /who [] from 198.51.100.4");
    // Once answered, the client's requests count no more.
    parked.clear();
    // Dropping the parked exchanges answers them with 500 and frees both places of 203.0.113.7.
    // Its next request is then served, on the same connection.
    EXPECT_EQ(proxy[waiting]->readAnswer(1s).rfind("HTTP/1.1 500 ", 0), 0u);
    ASSERT_TRUE(proxy[waiting]->send(get("/who", via("203.0.113.7"))));
    EXPECT_EQ(bodyOf(proxy[waiting]->readAnswer()), "GET /who [] from 203.0.113.7");
}

TEST(HttpServer, AParkedExchangeWhoseClientGoesIsDroppedAtOnce)
{
    TestServer server;
    auto client = std::make_unique<RawConnection>(server.port());
    ASSERT_TRUE(client->send(get("/long-wait")));
    // The client may leave only once the handler has the request; going earlier, it might not have
    // been parked at all.
    for (auto until = Clock::now() + 2s; server.handled == 0 && Clock::now() < until;)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(server.server->openConnections(), 1u);
    client.reset();
    // Two seconds is far short of the ten-second deadline, so a count of 1 comes from the client's
    // going and not from the deadline.
    for (auto until = Clock::now() + 2s; server.gone == 0 && Clock::now() < until;)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(server.gone, 1);
    EXPECT_EQ(server.server->openConnections(), 0u);
    // A request sent behind the parked one is kept for after its answer.
    RawConnection pipelined(server.port());
    ASSERT_TRUE(pipelined.send(get("/wait") + get("/after")));
    EXPECT_EQ(bodyOf(pipelined.readAnswer()), "due");
    EXPECT_EQ(bodyOf(pipelined.readAnswer()), "GET /after [] from 127.0.0.1");
    EXPECT_EQ(server.gone, 1);
}

TEST(HttpServer, ChunkExtensionsAndTrailersCountAgainstTheHeadLimit)
{
    HttpLimits limits;
    limits.largestHead = 2048;
    TestServer server(limits);
    const std::string chunked = "POST /c HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        std::string body;
        const char* status;
    };
    // Each size line is 57 characters, small by itself, but forty of them make 2280, over the
    // limit of 2048. The count therefore has to run on over all chunks and not start again with
    // each.
    const std::string many = [] {
        std::string chunks;
        for (int i = 0; i < 40; ++i)
            chunks += "1;name=" + std::string(50, 'e') + "\r\nx\r\n";
        return chunks;
    }();
    // In the last case the two trailer lines take 2014 bytes, which alone would fit in 2048.
    // Together with the 65 bytes of the request's head they do not.
    const std::vector<Case> cases = {
        {"3;a=b\r\nabc\r\n0\r\nX-Trailer: fits\r\n\r\n", "HTTP/1.1 200 "},
        {"3;" + std::string(4096, 'e') + "\r\nabc\r\n0\r\n\r\n", "HTTP/1.1 431 "},
        {many + "0\r\n\r\n", "HTTP/1.1 431 "},
        {"3\r\nabc\r\n0\r\nX-Trailer: " + std::string(4096, 't') + "\r\n\r\n", "HTTP/1.1 431 "},
        {"3\r\nabc\r\n0\r\nX-A: " + std::string(1000, 't') + "\r\nX-B: " + std::string(1000, 't') + "\r\n\r\n",
         "HTTP/1.1 431 "},
    };
    for (const Case& c : cases) {
        RawConnection client(server.port());
        ASSERT_TRUE(client.send(chunked + c.body));
        std::string answer = client.readAnswer();
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.body.substr(0, 60) << answer.substr(0, 120);
    }
    // Of all the cases, just the first one fits and reaches the handler.
    EXPECT_EQ(server.handled, 1);
}

TEST(HttpServer, TrailersChangeNothingTheHeadSaid)
{
    TestServer server({}, {"127.0.0.1"});
    struct Case {
        std::string head;
        std::string trailer;
        const char* body;
    };
    // Each trailer would change the answer if it were taken into the head: the first would turn
    // the 200 into a 304, the second would put another client address into the echo.
    const std::vector<Case> cases = {
        {"GET /tagged", "If-None-Match: \"v1\"", "tagged body"},
        {"POST /who", "X-Forwarded-For: 203.0.113.7", "POST /who [abc] from 198.51.100.4"},
    };
    for (const Case& c : cases) {
        RawConnection client(server.port());
        ASSERT_TRUE(client.send(c.head + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Forwarded-For: 198.51.100.4\r\n"
                                         "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n" +
                                c.trailer + "\r\n\r\n"));
        std::string answer = client.readAnswer();
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << c.trailer << answer;
        EXPECT_EQ(bodyOf(answer), c.body) << c.trailer;
    }
}

TEST(HttpServer, AHugeTrailerOrChunkExtensionIsRefusedWithoutBeingHeld)
{
    TestServer server;
    const std::string chunked = "POST /c HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string piece(1 << 20, 'a');
    // Measured after `piece` is built, so the test's own megabyte is not counted as growth. The 16
    // MiB allowed below leave room for ordinary use and are still far less than one stream held
    // whole.
    const std::size_t before = residentKiB();
    // Both beginnings open a line that does not end: the pieces sent after them contain no line
    // break, so the server has to refuse before it has seen the whole line.
    for (const std::string& start : {chunked + "1\r\nx\r\n0\r\nX-Trailer: ", chunked + "1;"}) {
        RawConnection client(server.port());
        ASSERT_TRUE(client.send(start));
        // 64 MiB, a piece at a time, for as long as the server reads.
        for (int i = 0; i < 64 && client.send(piece); ++i) {
        }
        // The refusal must still reach the client, although it was in the middle of sending.
        EXPECT_EQ(client.readAnswer().rfind("HTTP/1.1 431 ", 0), 0u);
    }
    // Without a bound each would be held whole: 64 MiB and more.
    EXPECT_LT(residentKiB(), before + 16 * 1024) << "kept " << residentKiB() - before << " KiB";
    EXPECT_EQ(server.handled, 0);
}

TEST(HttpServer, PathsAreSplitAsSentAndDecodedSegmentBySegment)
{
    TestServer server;
    struct Case {
        const char* target;
        const char* path; // nullptr: refused with 400
    };
    // An escaped slash stays escaped, written %2F, because decoding it would make two segments out
    // of one; %55 is simply U. Segments that are . or .. are refused, escaped or not, while
    // .hidden and ..b just begin with dots.
    for (const Case& c : std::vector<Case>{{"/auth%2foutbox.json", "/auth%2Foutbox.json"},
                                           {"/media/a%20b.jpg?x=1", "/media/a b.jpg"},
                                           {"/api/get%55ser.php", "/api/getUser.php"},
                                           {"/a/../auth/outbox.json", nullptr},
                                           {"/a/%2e%2E/b", nullptr},
                                           {"/a/./b", nullptr},
                                           {"/..", nullptr},
                                           {"/a/.hidden/..b", "/a/.hidden/..b"}}) {
        RawConnection client(server.port());
        ASSERT_TRUE(client.send(get(c.target)));
        std::string answer = client.readAnswer();
        if (c.path)
            EXPECT_EQ(bodyOf(answer), "GET " + std::string(c.path) + " [] from 127.0.0.1") << c.target;
        else
            EXPECT_EQ(answer.rfind("HTTP/1.1 400 ", 0), 0u) << c.target << answer;
    }
}

TEST(HttpServer, EveryAnswerSaysNoSniff)
{
    TestServer server;
    // The requests take different ways to an answer: a plain one from the handler, a 304, one with
    // a very large head, and one for a host that is not served and so is refused before the
    // handler.
    for (const std::string& request : {get("/plain"), get("/tagged", "If-None-Match: \"v1\"\r\n"),
                                       get("/", "X-Filler: " + std::string(64 * 1024, 'a') + "\r\n"),
                                       std::string("GET / HTTP/1.1\r\nHost: elsewhere.example\r\n\r\n")}) {
        RawConnection client(server.port());
        ASSERT_TRUE(client.send(request));
        std::string answer = client.readAnswer();
        const std::string head = answer.substr(0, answer.find("\r\n\r\n"));
        EXPECT_NE(head.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << head;
    }
}

TEST(HttpServer, AFileBodyGoesFromDiskWhole)
{
    // The process id keeps test runs that go on at the same time from sharing a file.
    const std::string path = testing::TempDir() + "http-file-body-" + std::to_string(getpid()) + ".bin";
    std::string bytes;
    // The letters repeat every 26 bytes. A block of 4096 bytes lost or sent twice would shift all
    // that follows, since 4096 is not a multiple of 26.
    for (int i = 0; i < 300'000; ++i)
        bytes.push_back(static_cast<char>('a' + i % 26));
    // The unnamed stream is closed at the end of this statement, so the file is complete on disk
    // before a request can open it.
    std::ofstream(path, std::ios::binary) << bytes;
    // A server whose one route answers with the file.
    HttpServer::Settings settings;
    auto listening = HttpServer::listen(settings);
    ASSERT_TRUE(listening);
    auto files = std::move(*listening);
    HttpServer::Service service;
    // The handler refers to `path`, which is declared before `files` and therefore outlives the
    // server.
    service.handler = [&path](HttpExchange exchange) {
        // The answer's own bytes stay empty; both the body and its length come from the file set
        // next.
        HttpAnswer answer = HttpAnswer::bytes("application/octet-stream", {});
        // Opened anew for each request, so the second answer starts at the beginning of the file
        // again.
        answer.file = OpenFile::open(path);
        exchange.answer(std::move(answer));
    };
    files->serve(std::move(service));
    RawConnection client(files->port());
    // The two requests are sent together, so the second answer can be read correctly only if the
    // first body ended after exactly 300000 bytes.
    ASSERT_TRUE(client.send(get("/file") + get("/file")));
    std::string first = client.readAnswer();
    EXPECT_NE(first.find("Content-Length: 300000\r\n"), std::string::npos);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long strings.
    EXPECT_TRUE(bodyOf(first) == bytes) << "the body differs";
    EXPECT_TRUE(bodyOf(client.readAnswer()) == bytes) << "the second body differs";
    RawConnection head(files->port());
    ASSERT_TRUE(head.send("HEAD /file HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    std::string headAnswer = head.readUntilClosed();
    EXPECT_NE(headAnswer.find("Content-Length: 300000\r\n"), std::string::npos);
    // HEAD gives the file's length without sending any of it.
    EXPECT_EQ(bodyOf(headAnswer).size(), 0u);
    files->stop();
    std::remove(path.c_str());
}

} // namespace
} // namespace server::http::test
