// libcurl's transport on real loopback sockets: a request goes out at most
// once, even when its connection dies, downloads keep to connections of
// their own so requests never wait behind them, paced downloads never wait
// for a connection at all, a time-out counts from the send, not from the
// wait for a connection, and a request sent late in a frame is on the wire
// by the frame's end.

#include "platform/net/HttpClient.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Sequence.h"
#include "tests/platform/net/DroppingServer.h"
#include "tests/platform/net/FrameLoop.h"
#include "tests/platform/net/LoopbackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

struct Owner : Component {};

Sequence fetch(HttpClient& client, HttpRequest request, std::optional<HttpResult>& answer)
{
    answer = co_await client.send(std::move(request));
}

// Sent from the end of the next frame, after that frame's poll.
Sequence fetchAtTheFramesEnd(HttpClient& client, HttpRequest request, std::optional<HttpResult>& answer)
{
    co_await endOfFrame();
    answer = co_await client.send(std::move(request));
}

// Sent from the end of the next frame and cancelled at once, as a panel
// change stops a sequence in the frame that started it.
Sequence sendAndCancelAtTheFramesEnd(HttpClient& client, HttpRequest request)
{
    co_await endOfFrame();
    HttpTransfer cancelled = client.send(std::move(request));
}

// No frame runs here: only what earlier frames put on the wire can arrive.
bool arrivesWithoutAnotherFrame(const test::LoopbackServer& server, std::size_t requests)
{
    const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server.received().size() < requests && std::chrono::steady_clock::now() < due)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return server.received().size() >= requests;
}

bool allAnswered(const std::vector<std::optional<HttpResult>>& answers)
{
    return std::all_of(answers.begin(), answers.end(), [](const auto& answer) { return answer.has_value(); });
}

HttpRequest requestTo(HttpMethod method, const std::string& url)
{
    return method == HttpMethod::Post ? HttpRequest::post(url, {{"id", "12"}}) : HttpRequest::get(url);
}

TEST(CurlHttpTransport, ARequestWhoseConnectionDropsIsSentOnceAndFailsToConnect)
{
    struct Case {
        const char* what;
        HttpMethod method;
        // Requests answered first, in parallel, so that their connections
        // wait kept alive in curl's pool for the dropped one.
        int warmUps;
    };
    const Case cases[] = {
        {"POST on a new connection", HttpMethod::Post, 0},
        {"GET on a new connection", HttpMethod::Get, 0},
        {"POST on a reused connection", HttpMethod::Post, 3},
        {"GET on a reused connection", HttpMethod::Get, 3},
    };
    for (const Case& c : cases) {
        test::DroppingServer server(c.warmUps);
        Runtime runtime;
        HttpClient client;
        Owner owner;
        test::FrameLoop loop{runtime};

        std::vector<std::optional<HttpResult>> warmUps(static_cast<std::size_t>(c.warmUps));
        for (auto& answer : warmUps)
            owner.startSequence(fetch(client, requestTo(c.method, server.url("/warm")), answer));
        ASSERT_TRUE(loop.runUntil([&] { return allAnswered(warmUps); })) << c.what;
        for (const auto& answer : warmUps)
            ASSERT_TRUE(answer->ok()) << c.what << ": " << answer->errorText;

        std::optional<HttpResult> dropped;
        owner.startSequence(fetch(client, requestTo(c.method, server.url("/drop")), dropped));
        ASSERT_TRUE(loop.runUntil([&] { return dropped.has_value(); })) << c.what;

        EXPECT_EQ(dropped->kind, HttpResultKind::ConnectionError) << c.what;
        EXPECT_EQ(dropped->status, 0) << c.what;
        EXPECT_FALSE(dropped->errorText.empty()) << c.what;
        const auto arrivals = server.arrivalsAt("/drop");
        ASSERT_EQ(arrivals.size(), 1u) << c.what;
        EXPECT_EQ(arrivals[0].method, c.method == HttpMethod::Post ? "POST" : "GET") << c.what;
        if (c.warmUps > 0) {
            // Keep-alive still works: the request went out on a kept connection.
            std::set<int> kept;
            for (const test::Arrival& warm : server.arrivalsAt("/warm"))
                kept.insert(warm.connection);
            EXPECT_EQ(kept.size(), static_cast<std::size_t>(c.warmUps)) << c.what;
            EXPECT_TRUE(kept.count(arrivals[0].connection)) << c.what;
        }
    }
}

TEST(CurlHttpTransport, ARequestIsAnsweredWhileTenDownloadsAreHeld)
{
    test::LoopbackServer server;
    Runtime runtime;
    HttpClient client;
    Owner owner;
    test::FrameLoop loop{runtime};

    std::vector<std::optional<HttpResult>> pictures(10);
    for (auto& picture : pictures)
        owner.startSequence(fetch(client, HttpRequest::download(server.url("/slow")), picture));
    // Four reach the server; the others wait inside curl for one of those.
    ASSERT_TRUE(loop.runUntil([&] { return server.slowWaiting() == 4; }));
    loop.run(30);
    EXPECT_EQ(server.slowWaiting(), 4);

    std::optional<HttpResult> recipe;
    owner.startSequence(fetch(client, HttpRequest::post(server.url("/echo"), {{"name", "Brisket"}}), recipe));
    ASSERT_TRUE(loop.runUntil([&] { return recipe.has_value(); }));
    EXPECT_TRUE(recipe->ok()) << recipe->errorText;
    EXPECT_EQ(recipe->text, "name=Brisket");
    // Answered while every picture was still held.
    EXPECT_EQ(server.slowWaiting(), 4);
    EXPECT_FALSE(std::any_of(pictures.begin(), pictures.end(), [](const auto& p) { return p.has_value(); }));

    server.releaseSlow();
    ASSERT_TRUE(loop.runUntil([&] { return allAnswered(pictures); }));
    for (const auto& picture : pictures)
        EXPECT_TRUE(picture->ok()) << picture->errorText;
}

TEST(CurlHttpTransport, PacedDownloadsEachGoOnTheWireAtOnce)
{
    test::LoopbackServer server;
    Runtime runtime;
    HttpClient client;
    Owner owner;
    test::FrameLoop loop{runtime};

    std::vector<std::optional<HttpResult>> pictures(10);
    for (auto& picture : pictures)
        owner.startSequence(fetch(client, HttpRequest::pacedDownload(server.url("/slow")), picture));
    EXPECT_TRUE(loop.runUntil([&] { return server.slowWaiting() == 10; })) << server.slowWaiting() << " reached it";

    server.releaseSlow();
    ASSERT_TRUE(loop.runUntil([&] { return allAnswered(pictures); }));
    for (const auto& picture : pictures)
        EXPECT_TRUE(picture->ok()) << picture->errorText;
}

TEST(CurlHttpTransport, ATimeOutCountsFromTheSendNotFromTheWaitForAConnection)
{
    test::LoopbackServer server;
    Runtime runtime;
    HttpClient client;
    Owner owner;
    test::FrameLoop loop{runtime};

    // Five downloads on four connections: the fifth waits a whole answer
    // for one, and then needs as long again on the wire, longer in all
    // than its time-out.
    std::vector<std::optional<HttpResult>> pictures(5);
    for (auto& picture : pictures)
        owner.startSequence(fetch(client, HttpRequest::download(server.url("/late/1000"), 1.6), picture));
    ASSERT_TRUE(loop.runUntil([&] { return allAnswered(pictures); }));
    for (const auto& picture : pictures) {
        EXPECT_TRUE(picture->ok()) << picture->errorText;
        EXPECT_EQ(std::string(picture->bytes.begin(), picture->bytes.end()), "late");
    }
    EXPECT_EQ(server.received().size(), 5u);

    // On the wire the time-out still holds.
    std::optional<HttpResult> late;
    owner.startSequence(fetch(client, HttpRequest::download(server.url("/late/800"), 0.3), late));
    ASSERT_TRUE(loop.runUntil([&] { return late.has_value(); }));
    EXPECT_EQ(late->kind, HttpResultKind::ConnectionError);
    EXPECT_NE(late->errorText.find("timed out"), std::string::npos) << late->errorText;
}

TEST(CurlHttpTransport, ARequestSentAfterAFramesPollIsOnTheWireByTheFramesEnd)
{
    struct Case {
        const char* what;
        int warmUps; // answered first, so their connection is kept
    };
    const Case cases[] = {{"on a new connection", 0}, {"on a kept connection", 1}};
    for (const Case& c : cases) {
        test::LoopbackServer server;
        Runtime runtime;
        HttpClient client;
        Owner owner;
        test::FrameLoop loop{runtime};
        std::vector<std::optional<HttpResult>> warmUps(static_cast<std::size_t>(c.warmUps));
        for (auto& answer : warmUps)
            owner.startSequence(fetch(client, HttpRequest::get(server.url("/echo")), answer));
        ASSERT_TRUE(loop.runUntil([&] { return allAnswered(warmUps); })) << c.what;

        std::optional<HttpResult> answer;
        owner.startSequence(fetchAtTheFramesEnd(client, HttpRequest::post(server.url("/echo"), {{"name", "Brisket"}}),
                                                answer));
        runtime.frame(loop.frameTime);
        EXPECT_TRUE(arrivesWithoutAnotherFrame(server, warmUps.size() + 1)) << c.what;

        ASSERT_TRUE(loop.runUntil([&] { return answer.has_value(); })) << c.what;
        EXPECT_TRUE(answer->ok()) << c.what << ": " << answer->errorText;
        EXPECT_EQ(answer->text, "name=Brisket") << c.what;
    }
}

TEST(CurlHttpTransport, ARequestCancelledInTheFrameThatSentItNeverGoesOut)
{
    test::LoopbackServer server;
    Runtime runtime;
    HttpClient client;
    Owner owner;
    test::FrameLoop loop{runtime};
    owner.startSequence(sendAndCancelAtTheFramesEnd(client, HttpRequest::get(server.url("/status/204"))));
    runtime.frame(loop.frameTime);

    // Had it gone out, it would have reached the server before this one.
    std::optional<HttpResult> later;
    owner.startSequence(fetch(client, HttpRequest::get(server.url("/echo")), later));
    ASSERT_TRUE(loop.runUntil([&] { return later.has_value(); }));
    EXPECT_TRUE(later->ok()) << later->errorText;
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].path, "/echo");
}

} // namespace
} // namespace platform
