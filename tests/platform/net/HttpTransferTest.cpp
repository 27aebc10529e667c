// Who owns a transfer and how it ends: handles, waits, transport swaps and
// the client going away. Answered by the scripted backend.

#include "platform/net/HttpClient.h"
#include "platform/net/ScriptedHttpBackend.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Runtime.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace platform {
namespace {

// Nothing has to listen at this address, as the scripted backend answers. Its rules are given only
// the end of the path.
const std::string url = "http://127.0.0.1:8080/api/getContent.php";

struct Owner : Component {};

// The transfer is a temporary inside this coroutine, so the sequence itself owns it, unlike in
// waitOn.
Sequence fetch(HttpClient& client, std::optional<HttpResult>& answer)
{
    HttpRequest request = HttpRequest::post(url).withField("page", "terms");
    answer = co_await client.send(std::move(request));
}

// Waits on a transfer that someone else owns. The handle is only referred to, so it must outlive
// the wait.
Sequence waitOn(const HttpTransfer& transfer, std::optional<HttpResult>& answer)
{
    answer = co_await transfer.finished();
}

TEST(HttpTransfer, WaitingOnAHandleLeavesTheHandleInCharge)
{
    ScriptedHttpBackend backend;
    // The answer is due after three frames, which leaves room to stop one waiter before it comes.
    backend.on("/getContent.php").reply("{\"thecontent\":[]}").afterFrames(3);
    Runtime runtime;
    HttpClient client(backend);
    HttpTransfer transfer = client.send(HttpRequest::get(url));

    // A sequence that waits and is stopped does not take the transfer with it.
    std::optional<HttpResult> stoppedAnswer;
    {
        Owner stopped;
        // The first waiter gets a single frame and is then destroyed with its owner, while the
        // answer is still pending.
        stopped.startSequence(waitOn(transfer, stoppedAnswer));
        runtime.frame(0.1);
    }
    std::optional<HttpResult> answer;
    Owner owner;
    owner.startSequence(waitOn(transfer, answer));
    for (int i = 0; i < 5; ++i)
        runtime.frame(0.1);

    // The transfer did finish, but the stopped waiter was never resumed to store its answer.
    EXPECT_FALSE(stoppedAnswer);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, "{\"thecontent\":[]}");
    EXPECT_TRUE(transfer.done());
    // Handing the result to a waiter does not use it up: the handle can still read it.
    EXPECT_EQ(transfer.result().text, "{\"thecontent\":[]}");
}

TEST(HttpTransfer, AssigningOverAHandleCancelsTheOldTransfer)
{
    ScriptedHttpBackend backend;
    backend.on("/getContent.php").reply("page").hold();
    Runtime runtime;
    HttpClient client(backend);

    HttpTransfer transfer = client.send(HttpRequest::get(url));
    // The new request is sent before the assignment drops the old one, so two exist for a moment.
    // The counts below must be back to one without a frame in between.
    transfer = client.send(HttpRequest::get(url));
    EXPECT_EQ(backend.heldCount(), 1u);
    EXPECT_EQ(client.transfersInFlight(), 1u);

    backend.releaseAll();
    // Releasing only lets the backend answer; the frame delivers it.
    runtime.frame(0.1);
    EXPECT_TRUE(transfer.done());
    EXPECT_EQ(backend.activeCount(), 0u);
}

TEST(HttpTransfer, CancellingAfterTheAnswerKeepsTheResult)
{
    ScriptedHttpBackend backend;
    backend.on("/getContent.php").reply("page");
    Runtime runtime;
    HttpClient client(backend);
    HttpTransfer transfer = client.send(HttpRequest::get(url));
    runtime.frame(0.1);

    // The transfer is already done, so cancelling changes nothing: it does not count as cancelled
    // and its result stays readable.
    transfer.cancel();
    EXPECT_TRUE(transfer.done());
    EXPECT_FALSE(transfer.isCancelled());
    EXPECT_EQ(transfer.result().text, "page");
}

TEST(HttpClient, SwappingTheTransportEndsTransfersInFlight)
{
    ScriptedHttpBackend first;
    // Held, so this transfer is certain to be unfinished when the transport is swapped.
    first.on("/getContent.php").reply("from the first").hold();
    ScriptedHttpBackend second;
    second.on("/getContent.php").reply("from the second");
    Runtime runtime;
    HttpClient client(first);
    Owner owner;
    std::optional<HttpResult> before, after;
    owner.startSequence(fetch(client, before));

    // The pending transfer ends with an error and is not sent again through the new transport,
    // which is why each backend sees exactly one request.
    client.useTransport(second);
    owner.startSequence(fetch(client, after));
    // One frame is enough to resume both sequences, the failed one and the answered one.
    runtime.frame(0.1);

    ASSERT_TRUE(before);
    EXPECT_EQ(before->kind, HttpResultKind::ConnectionError);
    EXPECT_EQ(before->errorText, "The HTTP transport was replaced");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->text, "from the second");
    EXPECT_EQ(first.requests().size(), 1u);
    EXPECT_EQ(second.requests().size(), 1u);
    EXPECT_EQ(first.heldCount(), 0u);
}

TEST(HttpClient, ClientGoingAwayEndsWaitingSequencesWithAnError)
{
    ScriptedHttpBackend backend;
    backend.on("/getContent.php").reply("page").hold();
    Runtime runtime;
    // Kept behind a pointer so that it can be destroyed while the runtime, the owner and the
    // waiting sequence live on.
    auto client = std::make_unique<HttpClient>(backend);
    EXPECT_EQ(HttpClient::current(), client.get());
    Owner owner;
    std::optional<HttpResult> answer;
    owner.startSequence(fetch(*client, answer));

    // The sequence still waits on a transfer of this client. It is resumed only in the next frame,
    // when the client is gone, so the error has to outlast the client.
    client.reset();
    EXPECT_EQ(HttpClient::current(), nullptr);
    runtime.frame(0.1);

    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, HttpResultKind::ConnectionError);
    EXPECT_FALSE(answer->errorText.empty());
}

TEST(HttpClient, KeepsWorkingWhenTheRuntimeIsMadeAnew)
{
    ScriptedHttpBackend backend;
    backend.on("/getContent.php").reply("page");
    // Made before any runtime exists and kept through both runs, so it cannot depend on the
    // runtime it first worked with.
    HttpClient client(backend);
    for (int run = 0; run < 2; ++run) {
        // As after a restart: a new runtime, the same client.
        Runtime runtime;
        Owner owner;
        std::optional<HttpResult> answer;
        owner.startSequence(fetch(client, answer));
        runtime.frame(0.1);
        ASSERT_TRUE(answer) << "run " << run;
        EXPECT_EQ(answer->text, "page");
    }
}

// No answers are scripted, because only the request as the backend received it matters.
TEST(HttpClient, TransfersWithoutATimeOutOfTheirOwnGetTheDefaultOfTheirKind)
{
    ScriptedHttpBackend backend;
    Runtime runtime;
    HttpClient client(backend);
    client.setDefaultDownloadTimeout(30.0);
    client.setDefaultTimeout(20.0);
    struct Case {
        const char* what;
        HttpRequest request;
        std::optional<double> sentWith;
    };
    const std::string picture = "http://127.0.0.1:8080/media/1/brisket.jpg";
    // A time-out of its own wins whether it is shorter or longer than the default: 5 stays 5
    // against 30, and 40 stays 40 against 20. Taking the smaller or the larger of the two would
    // fail one of these.
    const Case cases[] = {
        {"a download without one", HttpRequest::download(picture), 30.0},
        {"a download with its own", HttpRequest::download(picture, 5.0), 5.0},
        {"a request without one", HttpRequest::post(url), 20.0},
        {"a GET without one", HttpRequest::get(url), 20.0},
        {"a request with its own", HttpRequest::post(url).withTimeout(40.0), 40.0},
    };
    for (const Case& c : cases) {
        HttpTransfer transfer = client.send(c.request);
        // Calling back() on an empty list is undefined, so the test stops here if nothing was
        // sent.
        ASSERT_FALSE(backend.requests().empty());
        EXPECT_EQ(backend.requests().back().request.timeoutSeconds, c.sentWith) << c.what;
    }
}

} // namespace
} // namespace platform
