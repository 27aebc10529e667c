// HttpClient with libcurl against a real server on 127.0.0.1, driven
// through the frame loop.

#include "platform/net/CurlHttpTransport.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpTransferState.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Runtime.h"
#include "tests/platform/net/FrameLoop.h"
#include "tests/platform/net/LoopbackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

// Adds nothing to Component. The tests need only something that can own sequences and later let go
// of them.
struct Owner : Component {};

// The request is taken by value, so it lives in the coroutine even when the caller passed a
// temporary. The client and the answer are references and must outlive the sequence. The answer
// stays empty until the wait ends, so has_value() doubles as the sign of completion.
Sequence fetch(HttpClient& client, HttpRequest request, std::optional<HttpResult>& answer)
{
    answer = co_await client.send(std::move(request));
}

// The flag is set only by code after the wait, so it stays false for as long as the sequence is
// never resumed.
Sequence fetchAndFlag(HttpClient& client, HttpRequest request, bool& resumed)
{
    co_await client.send(std::move(request));
    resumed = true;
}

// GoogleTest builds a new fixture for each test, so the list of received requests and the transfer
// counts start from zero every time.
class HttpClientOnLoopback : public ::testing::Test {
protected:
    // Runs one request to its end through the frame loop.
    HttpResult fetchNow(HttpRequest request)
    {
        std::optional<HttpResult> answer;
        // The sequence writes into the local answer above, so this method may not return while the
        // sequence can still run.
        owner.startSequence(fetch(client, std::move(request), answer));
        if (!loop.runUntil([&] { return answer.has_value(); })) {
            // On giving up, the waiting sequence must be stopped first: it holds a reference to
            // answer, which dies with this call.
            owner.stopAllSequences();
            // ASSERT macros work only in functions returning void, so the failure is recorded here
            // and a made-up connection error is returned for the caller's checks to read.
            ADD_FAILURE() << "no answer within " << loop.maxFrames << " frames";
            return HttpResult::connectionError("no answer");
        }
        return *answer;
    }

    // Picks the requests for one path in the order they were recorded. It works on a snapshot, so
    // requests arriving later are not in it.
    std::vector<test::ReceivedRequest> receivedAt(const std::string& path) const
    {
        std::vector<test::ReceivedRequest> matching;
        for (auto& request : server.received()) {
            if (request.path == path)
                matching.push_back(request);
        }
        return matching;
    }

    // The client goes before the server, so the server's workers see their
    // kept-alive connections close instead of waiting them out.
    test::LoopbackServer server;
    // Members are destroyed in reverse order, so the owner goes first, then the client, then this
    // runtime.
    Runtime runtime;
    HttpClient client;
    Owner owner;
    // Keeps a reference to the runtime, so it has to be declared after it. With the defaults, 4000
    // frames with 500 microsecond pauses give a request at least 2 seconds before fetchNow gives
    // up.
    test::FrameLoop loop{runtime};
};

TEST_F(HttpClientOnLoopback, PostSendsFieldsInOrderWithRepeatedListField)
{
    const HttpResult result = fetchNow(HttpRequest::post(server.url("/echo"), {{"id", "12"},
                                                                               {"idlist", ":12:"},
                                                                               {"items[]", "3"},
                                                                               {"items[]", "1"},
                                                                               {"items[]", "2"}}));

    ASSERT_TRUE(result.ok()) << result.errorText;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.errorText, "");
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].contentType, "application/x-www-form-urlencoded");
    // The colon, the square brackets and their like are percent-encoded in names as well as
    // values: ":12:" becomes %3A12%3A and "items[]" becomes items%5B%5D. The repeated name is
    // written once for each value.
    EXPECT_EQ(received[0].body, "id=12&idlist=%3A12%3A&items%5B%5D=3&items%5B%5D=1&items%5B%5D=2");
    // The server's own form parser sees the list in the order sent.
    std::vector<std::string> items;
    // Equal keys keep their insertion order here, so the range shows the order on the wire. The
    // values 3, 1, 2 are unsorted on purpose: a client that sorted or merged them would fail.
    auto [first, last] = received[0].params.equal_range("items[]");
    for (auto it = first; it != last; ++it)
        items.push_back(it->second);
    EXPECT_EQ(items, (std::vector<std::string>{"3", "1", "2"}));
    // The /echo handler answers with the raw body it got, so this also checks the way back.
    EXPECT_EQ(result.text, received[0].body);
}

// These values hold characters that mean something in a form body. An unescaped "&" would start a
// new field, and a bare "+" would be decoded as a space. The empty value must still arrive as a
// field that is present.
TEST_F(HttpClientOnLoopback, SpecialCharactersReachTheServerUnchanged)
{
    const std::vector<std::string> values = {
        "salt & pepper", "a=b", "two  spaces", "Crème brûlée", "Mike's", "50%+1", "line\nbreak", "", "焼き鳥",
    };
    // All in flight at once; each carries its index so answers can be told apart.
    std::vector<std::optional<HttpResult>> answers(values.size());
    // The sequences hold references to elements of answers, so the vector gets its full size
    // before the loop and must not be resized while they run.
    for (std::size_t i = 0; i < values.size(); ++i) {
        owner.startSequence(fetch(client,
                                  HttpRequest::post(server.url("/echo"), {{"index", std::to_string(i)},
                                                                          {"value", values[i]}}),
                                  answers[i]));
    }
    ASSERT_TRUE(loop.runUntil([&] {
        return std::all_of(answers.begin(), answers.end(), [](auto& a) { return a.has_value(); });
    }));

    // Requests sent together may be recorded in any order, so the values are matched by the index
    // each one carried and not by position.
    std::map<std::string, std::string> decodedByIndex;
    for (const auto& request : server.received()) {
        const auto index = request.params.find("index");
        const auto value = request.params.find("value");
        // These stop the test before an end iterator is dereferenced below.
        ASSERT_NE(index, request.params.end());
        ASSERT_NE(value, request.params.end());
        decodedByIndex[index->second] = value->second;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_TRUE(answers[i]->ok()) << answers[i]->errorText;
        EXPECT_EQ(decodedByIndex[std::to_string(i)], values[i]) << "value " << i;
    }
}

TEST_F(HttpClientOnLoopback, GetSendsNoBodyEvenWhenFieldsAreSet)
{
    HttpRequest request = HttpRequest::get(server.url("/echo"));
    request.withField("ignored", "by a GET");

    const HttpResult result = fetchNow(request);

    ASSERT_TRUE(result.ok()) << result.errorText;
    const auto received = receivedAt("/echo");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].body, "");
    // An empty body alone could also be a body of length zero. The missing header shows that none
    // was announced.
    EXPECT_FALSE(received[0].hasContentLength);
    // The server parses query parameters into the same list, so this also shows that the field was
    // not moved into the address.
    EXPECT_TRUE(received[0].params.empty());
}

TEST_F(HttpClientOnLoopback, PostWithoutFieldsSendsAnEmptyForm)
{
    const HttpResult result = fetchNow(HttpRequest::post(server.url("/echo")));

    ASSERT_TRUE(result.ok()) << result.errorText;
    const auto received = receivedAt("/echo");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, "");
    // Unlike the GET above, an empty POST still declares its length and its form type.
    EXPECT_TRUE(received[0].hasContentLength);
    EXPECT_EQ(received[0].contentType, "application/x-www-form-urlencoded");
}

// The range of success is tried at both ends, 200 and 299. For a failure the error text is the
// whole status line, so /status/404 gives "HTTP/1.1 404 Not Found" with status 404.
TEST_F(HttpClientOnLoopback, StatusDecidesBetweenSuccessAndProtocolError)
{
    struct Case {
        int status;
        HttpResultKind kind;
        std::string errorText;
    };
    const std::vector<Case> cases = {
        {200, HttpResultKind::Success, ""},
        {201, HttpResultKind::Success, ""},
        {299, HttpResultKind::Success, ""},
        // A redirect not followed is a page about somewhere else, not data.
        {301, HttpResultKind::ProtocolError, "HTTP/1.1 301 Moved Permanently"},
        {302, HttpResultKind::ProtocolError, "HTTP/1.1 302 Found"},
        {303, HttpResultKind::ProtocolError, "HTTP/1.1 303 See Other"},
        {400, HttpResultKind::ProtocolError, "HTTP/1.1 400 Bad Request"},
        {404, HttpResultKind::ProtocolError, "HTTP/1.1 404 Not Found"},
        {500, HttpResultKind::ProtocolError, "HTTP/1.1 500 Internal Server Error"},
        {503, HttpResultKind::ProtocolError, "HTTP/1.1 503 Service Unavailable"},
    };
    for (const Case& c : cases) {
        // The server's /status/ route reads the number from the path and answers with it as the
        // status.
        const HttpResult result = fetchNow(HttpRequest::get(server.url("/status/" + std::to_string(c.status))));
        EXPECT_EQ(result.kind, c.kind) << c.status;
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.errorText, c.errorText) << c.status;
        // The body is kept either way; callers decide not to read it.
        EXPECT_EQ(result.text, "status page") << c.status;
    }
}

TEST_F(HttpClientOnLoopback, RedirectsAreFollowedOnlyWhenAsked)
{
    // Redirects are left at their default here, so the 302 itself is the answer.
    const HttpResult stopped = fetchNow(HttpRequest::get(server.url("/redirect")));
    EXPECT_EQ(stopped.status, 302);
    EXPECT_EQ(stopped.kind, HttpResultKind::ProtocolError);
    // Must be checked before the second fetch, which does reach /echo. The count of one at the end
    // then belongs to the followed redirect alone.
    EXPECT_TRUE(receivedAt("/echo").empty());

    HttpRequest follow = HttpRequest::get(server.url("/redirect"));
    follow.redirects = Redirects::Follow;
    const HttpResult followed = fetchNow(follow);
    EXPECT_TRUE(followed.ok()) << followed.errorText;
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(receivedAt("/echo").size(), 1u);
}

// The three addresses fail at different stages, yet each must come back as an ordinary answer
// through the frame loop. Status 0 means that no HTTP status was ever received.
TEST_F(HttpClientOnLoopback, UnreachableAddressesAreConnectionErrors)
{
    const int closedPort = test::LoopbackServer::closedPort();
    // closedPort() gives -1 when it cannot find a port, which would make the first address fail
    // for the wrong reason.
    ASSERT_GT(closedPort, 0);
    const std::vector<std::string> urls = {
        "http://127.0.0.1:" + std::to_string(closedPort) + "/getCategories.php", // refused
        "http://[127.0.0.1/getCategories.php",                                 // not an address
        "nosuchscheme://127.0.0.1/getCategories.php",                           // unknown protocol
    };
    for (const std::string& url : urls) {
        const HttpResult result = fetchNow(HttpRequest::post(url, {{"key", "k"}}));
        EXPECT_EQ(result.kind, HttpResultKind::ConnectionError) << url;
        EXPECT_EQ(result.status, 0) << url;
        EXPECT_FALSE(result.errorText.empty()) << url;
        EXPECT_TRUE(result.text.empty()) << url;
    }
}

TEST_F(HttpClientOnLoopback, DownloadSlowerThanItsTimeOutEndsWithAnError)
{
    // The cells' picture downloads are this same request with 5 seconds.
    const HttpResult result = fetchNow(HttpRequest::download(server.url("/slow"), 0.3));

    EXPECT_EQ(result.kind, HttpResultKind::ConnectionError);
    // Only a fragment is compared, so the rest of the message is free to vary.
    EXPECT_NE(result.errorText.find("timed out"), std::string::npos) << result.errorText;
    EXPECT_TRUE(result.bytes.empty());
    // The client gave up while the server was still holding its answer.
    EXPECT_EQ(server.slowWaiting(), 1);
}

TEST_F(HttpClientOnLoopback, BinaryBodyComesBackByteForByte)
{
    const HttpResult result = fetchNow(HttpRequest::download(server.url("/bytes"), 5.0));

    ASSERT_TRUE(result.ok()) << result.errorText;
    // The body begins with a zero byte, so any step that treated it as a C string would return
    // nothing at all.
    EXPECT_EQ(result.bytes, test::LoopbackServer::binaryBody());
    // A download puts its body in bytes and leaves text empty.
    EXPECT_TRUE(result.text.empty());
}

// Addresses from a server are fetched only over http and https: a local
// file, or another protocol aimed at a real server, is a connection error,
// whether asked for at once or reached by a redirect, and whether the
// request goes through the client or straight to curl.
TEST_F(HttpClientOnLoopback, OnlyHttpAndHttpsAreFetched)
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char folderTemplate[] = "/tmp/brazzly-net-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const std::filesystem::path folder = folderTemplate;
    // The results are searched for this text, to tell whether the file was read.
    const std::string secret = "a file on the device";
    {
        // The inner scope closes the file, so its contents are on disk before anything tries to
        // fetch it.
        std::ofstream file(folder / "picture.jpg", std::ios::binary);
        file << secret;
    }
    const std::string local = "file://" + (folder / "picture.jpg").string();
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(server.port());
    struct Case {
        const char* name;
        std::string url;
        Redirects redirects;
    };
    const Case cases[] = {
        {"file", local, Redirects::Stop},
        {"FILE in capitals", "FILE://" + (folder / "picture.jpg").string(), Redirects::Stop},
        {"ftp", "ftp://" + hostAndPort + "/picture.jpg", Redirects::Stop},
        {"gopher", "gopher://" + hostAndPort + "/1/echo", Redirects::Stop},
        {"a redirect to a file", server.url("/redirect-to?to=" + local), Redirects::Follow},
    };
    // A second transport, separate from the client's, shows that curl refuses these addresses even
    // without the client in front of it.
    CurlHttpTransport curl;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = HttpRequest::download(c.url, 5.0);
        request.redirects = c.redirects;
        // The server's list grows over all the cases, so each case compares with the count from
        // just before it.
        const std::size_t receivedBefore = server.received().size();

        const HttpResult viaClient = fetchNow(request);
        auto straight = std::make_shared<HttpTransferState>();
        straight->request = request;
        curl.begin(straight);
        ASSERT_TRUE(loop.runUntil([&] {
            // The runtime does not know this transport, so the test has to poll it by hand on each
            // frame.
            curl.poll(0);
            return straight->finished();
        }));

        // The cast gives both pointers the same const type, which the braced list needs to deduce
        // its element type.
        for (const HttpResult* result : {&viaClient, static_cast<const HttpResult*>(&straight->result)}) {
            EXPECT_EQ(result->kind, HttpResultKind::ConnectionError);
            // An error alone is not enough: no part of the file may come along with it in the
            // body.
            EXPECT_EQ(std::string(result->bytes.begin(), result->bytes.end()).find(secret), std::string::npos);
        }
        const bool redirected = c.redirects == Redirects::Follow;
        // In the redirect case the client and the bare transport each make one request to
        // /redirect-to, which adds 2. In the other cases nothing may arrive, so the count stays as
        // it was.
        EXPECT_EQ(server.received().size(), receivedBefore + (redirected ? 2 : 0))
            << "only the http request that redirects reaches the server";
    }
    std::filesystem::remove_all(folder);
}

TEST_F(HttpClientOnLoopback, ManyRequestsInFlightAllCompleteWithTheirOwnAnswers)
{
    constexpr int count = 40;
    std::vector<std::optional<HttpResult>> answers(count);
    for (int i = 0; i < count; ++i) {
        owner.startSequence(
            fetch(client, HttpRequest::post(server.url("/echo"), {{"n", std::to_string(i)}}), answers[i]));
    }
    // No frame has run yet, so this holds only because starting a sequence runs it up to its first
    // wait, which sends the request at once.
    EXPECT_EQ(client.transfersInFlight(), static_cast<std::size_t>(count));

    ASSERT_TRUE(loop.runUntil([&] {
        return std::all_of(answers.begin(), answers.end(), [](auto& a) { return a.has_value(); });
    }));
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(answers[i]->ok()) << answers[i]->errorText;
        // Each answer echoes its own form, such as "n=17" for request 17, so swapped answers would
        // show.
        EXPECT_EQ(answers[i]->text, "n=" + std::to_string(i));
    }
    EXPECT_EQ(server.received().size(), static_cast<std::size_t>(count));
    // Both counts are checked, since the client and its transport each keep their own record of
    // running transfers.
    EXPECT_EQ(client.transfersInFlight(), 0u);
    EXPECT_EQ(client.transport().activeCount(), 0u);
}

// An owner lets go of a request that the server is still holding; the
// transfer must be gone after the next frame and its sequence never resume.
class LettingGoOfATransfer : public HttpClientOnLoopback {
protected:
    // Shared by the tests below, which differ only in how the owner lets go.
    void expectCancelledBy(const std::function<void(Owner&)>& letGo)
    {
        Owner waiting;
        bool resumed = false;
        waiting.startSequence(fetchAndFlag(client, HttpRequest::get(server.url("/slow")), resumed));
        // Waits until the server really holds the request, so the cancel hits a transfer that is
        // under way and not one still connecting.
        ASSERT_TRUE(loop.runUntil([&] { return server.slowWaiting() == 1; }));
        ASSERT_EQ(client.transport().activeCount(), 1u);

        letGo(waiting);
        // Exactly one frame, since that is all the time a cancelled transfer is given to
        // disappear.
        loop.run(1);

        EXPECT_EQ(client.transfersInFlight(), 0u);
        EXPECT_EQ(client.transport().activeCount(), 0u);
        // The server may answer now; nobody is there to hear it.
        server.releaseSlow();
        loop.runUntil([&] { return server.slowWaiting() == 0; });
        // Extra frames after the late answer give a sequence that was wrongly kept alive the
        // chance to resume before the flag is checked.
        loop.run(10);
        EXPECT_FALSE(resumed);
    }
};

TEST_F(LettingGoOfATransfer, StoppingTheOwnersSequencesCancelsIt)
{
    expectCancelledBy([](Owner& owner) { owner.stopAllSequences(); });
}

TEST_F(LettingGoOfATransfer, DestroyingTheOwnerCancelsIt)
{
    // The object itself still stands in the helper's scope when the counts are checked, so the
    // cancel has to come from destroy() and not from the destructor.
    expectCancelledBy([](Owner& owner) { owner.destroy(); });
}

// No sequence takes part here: the handle alone owns the transfer, and leaving the inner scope is
// what cancels it.
TEST_F(HttpClientOnLoopback, DroppingTheHandleCancelsTheTransfer)
{
    {
        HttpTransfer transfer = client.send(HttpRequest::get(server.url("/slow")));
        ASSERT_TRUE(loop.runUntil([&] { return server.slowWaiting() == 1; }));
    }
    loop.run(1);
    EXPECT_EQ(client.transport().activeCount(), 0u);
}

} // namespace
} // namespace platform
