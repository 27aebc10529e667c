// The scripted backend that app tests answer their requests with, driven
// through HttpClient and the frame loop with a fixed frame time.

#include "platform/net/HttpClient.h"
#include "platform/net/ScriptedHttpBackend.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Runtime.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

// A quarter second is exact in binary, so clock times summed over frames stay exact: 8 frames make
// 2.0 and 20 frames make 5.0.
constexpr double frameTime = 0.25;
// The "/api" part belongs to each request's path, so a route such as "/getUser.php" has to match
// the end of the path, not the whole of it.
const std::string base = "http://127.0.0.1:8080/api";

// Adds nothing to Component; it gives the test sequences something to run on and to be stopped
// with.
struct Owner : Component {};

// Keeps the answer and the frame and clock time at which it arrived.
struct Arrival {
    std::optional<HttpResult> result;
    std::int64_t frame = -1;
    double time = -1.0;
};

// The request is taken by value because the coroutine outlives the call that started it. The
// client and the arrival are references, so both must live until the sequence has ended or been
// stopped.
Sequence fetch(HttpClient& client, HttpRequest request, Arrival& arrival)
{
    arrival.result = co_await client.send(std::move(request));
    // Read after the co_await, so these are the frame and time at which the sequence resumed, not
    // those of the sending. An arrival whose sequence never resumes keeps its empty result and -1
    // values.
    const Clock& clock = Runtime::current()->clock();
    arrival.frame = clock.frameCount();
    arrival.time = clock.time();
}

class ScriptedBackendTest : public ::testing::Test {
protected:
    // The sequence runs up to its co_await inside this call, so the backend has the request on
    // record before any frame has run. The arrival must stay at its address until the answer is
    // in.
    void send(HttpRequest request, Arrival& arrival)
    {
        owner.startSequence(fetch(client, std::move(request), arrival));
    }
    // Moves the clock on by count times 0.25 s. Answers are delivered inside these frames, so a
    // result is checked after this call.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            runtime.frame(frameTime);
    }

    // Members are destroyed from the bottom up: the owner goes before the client its sequences
    // refer to, and the backend goes last. Keep this order.
    ScriptedHttpBackend backend;
    Runtime runtime;
    HttpClient client{backend};
    Owner owner;
};

TEST_F(ScriptedBackendTest, RecordsEachRequestAsItGoesOnTheWire)
{
    // One of the two paths gets a route, so the same test also sees the default answer.
    backend.on("/getItemsCategories.php").reply("4 7");
    Arrival categories, items;
    HttpRequest get = HttpRequest::get(base + "/getCategories.php?x=1");
    // The field is set on purpose on a request that has no form; the check on fields() below
    // expects it to be gone.
    get.withField("dropped", "a GET sends no form");
    send(get, categories);
    send(HttpRequest::post(base + "/getItemsCategories.php",
                           {{"items[]", "3"}, {"key", "secret"}, {"items[]", "1"}}),
         items);

    // Looked at before the first frame: recording happens on sending, not on answering.
    const auto& requests = backend.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method(), HttpMethod::Get);
    EXPECT_EQ(requests[0].path, "/api/getCategories.php");
    EXPECT_EQ(requests[0].url(), base + "/getCategories.php?x=1");
    EXPECT_TRUE(requests[0].fields().empty());
    EXPECT_EQ(requests[1].method(), HttpMethod::Post);
    // Fields keep the order they were added in, and a repeated name keeps both its values; sorting
    // or a map would lose that.
    EXPECT_EQ(requests[1].fields(),
              (std::vector<FormField>{{"items[]", "3"}, {"key", "secret"}, {"items[]", "1"}}));
    EXPECT_EQ(requests[1].fieldValues("items[]"), (std::vector<std::string>{"3", "1"}));
    EXPECT_EQ(requests[1].field("key"), "secret");
    EXPECT_FALSE(requests[1].hasField("userid"));
    // The brackets are percent-encoded, "[" as %5B and "]" as %5D, while the order stays that of
    // the fields.
    EXPECT_EQ(requests[1].formText(), "items%5B%5D=3&key=secret&items%5B%5D=1");

    frames(1);
    // Nothing registered for the categories: the default is a 404.
    ASSERT_TRUE(categories.result);
    EXPECT_EQ(categories.result->kind, HttpResultKind::ProtocolError);
    EXPECT_EQ(categories.result->errorText, "HTTP/1.1 404 Not Found");
    ASSERT_TRUE(items.result);
    EXPECT_TRUE(items.result->ok());
    EXPECT_EQ(items.result->text, "4 7");
}

TEST_F(ScriptedBackendTest, RoutesMatchTheEndOfThePathAndTheLongestWins)
{
    struct Case {
        std::string url;
        std::string expected;
    };
    // The leading slash is part of the match. It keeps "/xgetRecipeName.php" from matching,
    // although that path ends in "getRecipeName.php".
    backend.on("/getRecipeName.php").reply("by path");
    backend.on("/thumbs/pic.jpg").reply("thumbnail");
    backend.on("/pic.jpg").reply("any picture");
    // A route can be a full address too. For images/1/pic.jpg both this and "/pic.jpg" match, and
    // this one wins as the longer; images/2/pic.jpg falls back to "/pic.jpg".
    backend.on("http://media.test/images/1/pic.jpg").reply("this address only");
    backend.unmatched().reply("nothing matched");
    // The second case shows that the host and the query play no part in matching a path route, the
    // last that text after the matched part rules it out.
    const std::vector<Case> cases = {
        {base + "/getRecipeName.php", "by path"},
        {"https://other.test/getRecipeName.php?id=3", "by path"},
        {base + "/xgetRecipeName.php", "nothing matched"},
        {"http://media.test/thumbs/pic.jpg", "thumbnail"},
        {"http://media.test/images/2/pic.jpg", "any picture"},
        {"http://media.test/images/1/pic.jpg", "this address only"},
        {base + "/getRecipeName.php/more", "nothing matched"},
    };
    // Sized up front because the running sequences hold references to the elements; a vector that
    // grew would move them.
    std::vector<Arrival> arrivals(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        send(HttpRequest::get(cases[i].url), arrivals[i]);
    frames(1);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(arrivals[i].result) << cases[i].url;
        EXPECT_EQ(arrivals[i].result->text, cases[i].expected) << cases[i].url;
    }
    // Counted by the same end-of-path rule, whichever route gave the answer: "/pic.jpg" counts 3,
    // among them the requests answered by the thumbnail route and by the full address.
    EXPECT_EQ(backend.requestsTo("/getRecipeName.php").size(), 2u);
    EXPECT_EQ(backend.requestsTo("/pic.jpg").size(), 3u);
    EXPECT_EQ(backend.requestsTo("http://media.test/images/1/pic.jpg").size(), 1u);
}

TEST_F(ScriptedBackendTest, AnswersComeInOrderAndTheLastOneRepeats)
{
    // Three answers for four requests: the first gets the empty text, the second the JSON, the
    // third the failure, and the fourth the failure again.
    backend.on("/getRecipeDetails.php").reply("").reply("{\"id\":5}").failConnection("Connection refused");
    std::vector<Arrival> arrivals(4);
    for (auto& arrival : arrivals)
        send(HttpRequest::post(base + "/getRecipeDetails.php", {{"name", "Ribs"}}), arrival);
    frames(1);

    // An empty body is still a success, not a missing answer.
    EXPECT_EQ(arrivals[0].result->text, "");
    EXPECT_TRUE(arrivals[0].result->ok());
    EXPECT_EQ(arrivals[1].result->text, "{\"id\":5}");
    for (int i : {2, 3}) {
        EXPECT_EQ(arrivals[i].result->kind, HttpResultKind::ConnectionError);
        EXPECT_EQ(arrivals[i].result->errorText, "Connection refused");
    }

    // on() starts the path's script afresh.
    backend.on("/getRecipeDetails.php").reply("new", 500);
    Arrival later;
    send(HttpRequest::post(base + "/getRecipeDetails.php"), later);
    frames(1);
    // Had the old script gone on, this would be its repeated connection error; a status of 500
    // shows that the new one replaced it.
    EXPECT_EQ(later.result->kind, HttpResultKind::ProtocolError);
    EXPECT_EQ(later.result->status, 500);
    EXPECT_EQ(later.result->errorText, "HTTP/1.1 500 Internal Server Error");
}

TEST_F(ScriptedBackendTest, UnmatchedRequestsCanFailToConnect)
{
    // No text is given here, so the check at the end asks for some error text without fixing its
    // wording.
    backend.unmatched().failConnection();
    Arrival arrival;
    send(HttpRequest::get(base + "/getCategories.php"), arrival);
    frames(1);
    ASSERT_TRUE(arrival.result);
    EXPECT_EQ(arrival.result->kind, HttpResultKind::ConnectionError);
    EXPECT_FALSE(arrival.result->errorText.empty());
}

TEST_F(ScriptedBackendTest, AnswerArrivesInTheFrameOfThePollThatDeliversIt)
{
    // The frame delay counts from the first frame after sending, the seconds from the clock at
    // sending.
    struct Case {
        const char* what;
        int delayFrames;
        double delaySeconds;
        std::int64_t expectedFrame; // sent between frames 2 and 3
    };
    // With sending at frame 2 and 0.5 s, no delay gives frame 3 and two frames more give 5. One
    // second is 4 frames of 0.25 s, so 2 + 4 = 6. In the last case 0.5 s is over at frame 4 but
    // the six frames at 3 + 6 = 9, and the later of the two decides.
    const std::vector<Case> cases = {
        {"no delay: the next frame", 0, 0.0, 3},
        {"two frames later", 2, 0.0, 5},
        {"one second of clock at 0.25 s a frame", 0, 1.0, 6},
        {"both delays must pass", 6, 0.5, 9},
    };
    frames(2);
    std::vector<Arrival> arrivals(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string path = "/case" + std::to_string(i);
        backend.on(path).reply("ok").afterFrames(cases[i].delayFrames).afterSeconds(cases[i].delaySeconds);
        send(HttpRequest::get(base + path), arrivals[i]);
    }
    // Runs to frame 12, past the latest expected arrival at 9.
    frames(10);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(arrivals[i].result) << cases[i].what;
        EXPECT_EQ(arrivals[i].frame, cases[i].expectedFrame) << cases[i].what;
    }
}

TEST_F(ScriptedBackendTest, RequestSentInAFrameStepIsAnsweredInThatFrame)
{
    // A component that sends from its per-frame step, before the pollers.
    struct Sender : Component {
        // Set after construction and before the first frame, since update() uses both without a
        // check.
        HttpClient* client = nullptr;
        Arrival* arrival = nullptr;
        std::int64_t sentInFrame = -1;
        void update(double) override
        {
            // update() runs in each frame; the -1 start value lets the first one send and makes
            // the others return at once.
            if (sentInFrame >= 0)
                return;
            sentInFrame = Runtime::current()->clock().frameCount();
            startSequence(fetch(*client, HttpRequest::get(base + "/getCategories.php"), *arrival));
        }
    };
    backend.on("/getCategories.php").reply("{}");
    Arrival arrival;
    Sender sender;
    sender.client = &client;
    sender.arrival = &arrival;
    frames(3);

    ASSERT_TRUE(arrival.result);
    // Equal frames mean that answers are polled after the components' update(). With the poll
    // first, the answer would come one frame later.
    EXPECT_EQ(arrival.frame, sender.sentInFrame);
}

TEST_F(ScriptedBackendTest, HeldAnswersArriveInTheOrderReleased)
{
    backend.on("/getRecipeCategories.php").reply("categories").hold();
    backend.on("/getRecipesCatListOrder.php").reply("recipes").hold();
    Arrival categories, recipes;
    send(HttpRequest::get(base + "/getRecipeCategories.php"), categories);
    send(HttpRequest::post(base + "/getRecipesCatListOrder.php"), recipes);
    // Several frames pass to show that a held answer waits for its release and not for time.
    frames(5);
    EXPECT_FALSE(categories.result);
    EXPECT_FALSE(recipes.result);
    EXPECT_EQ(backend.heldCount(), 2u);
    EXPECT_EQ(backend.heldCount("/getRecipeCategories.php"), 1u);

    // Released in the opposite order to sending.
    EXPECT_EQ(backend.release("/getRecipesCatListOrder.php"), 1u);
    // release() alone hands nothing to the sequence; the next frame does that.
    frames(1);
    EXPECT_TRUE(recipes.result);
    EXPECT_FALSE(categories.result);
    EXPECT_EQ(backend.release("/getRecipeCategories.php"), 1u);
    // The answer is already gone, so a second release finds nothing and returns 0 without failing.
    EXPECT_EQ(backend.release("/getRecipeCategories.php"), 0u);
    frames(1);

    ASSERT_TRUE(categories.result);
    EXPECT_EQ(categories.result->text, "categories");
    EXPECT_EQ(recipes.result->text, "recipes");
    // One frame was run after each release, so the two arrivals lie exactly one frame apart.
    EXPECT_EQ(categories.frame, recipes.frame + 1);
    EXPECT_EQ(backend.heldCount(), 0u);
}

TEST_F(ScriptedBackendTest, ReleaseNextLetsOnlyTheOldestHeldAnswerGo)
{
    // The answer is worked out from the request's own field, so each text shows which request it
    // belongs to. Without a "recipe" field it would be "thumbs~?".
    backend.on("/getImageThumbFromName.php").replyWith([](const RecordedHttpRequest& request) {
        return ScriptedAnswer::text("thumbs~" + request.field("recipe").value_or("?"));
    }).hold();
    std::vector<Arrival> arrivals(3);
    const std::vector<std::string> names = {"Ribs", "Wings", "Brisket"};
    for (std::size_t i = 0; i < names.size(); ++i)
        send(HttpRequest::post(base + "/getImageThumbFromName.php", {{"recipe", names[i]}}), arrivals[i]);

    // Three answers are held for this path, and the one sent first is let go.
    EXPECT_EQ(backend.releaseNext("/getImageThumbFromName.php"), 1u);
    frames(1);
    ASSERT_TRUE(arrivals[0].result);
    EXPECT_EQ(arrivals[0].result->text, "thumbs~Ribs");
    EXPECT_FALSE(arrivals[1].result);
    EXPECT_FALSE(arrivals[2].result);

    // Returns 2, not 3, as the first answer has already left.
    EXPECT_EQ(backend.releaseAll(), 2u);
    frames(1);
    ASSERT_TRUE(arrivals[1].result && arrivals[2].result);
    EXPECT_EQ(arrivals[1].result->text, "thumbs~Wings");
    EXPECT_EQ(arrivals[2].result->text, "thumbs~Brisket");
}

TEST_F(ScriptedBackendTest, SlowAnswersTimeOutOnTheRuntimeClock)
{
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        std::optional<double> timeout;
        bool timesOut;
        double expectedTime;
    };
    // Held with no release in this test, so the time-out alone can end this request.
    ScriptedAnswer held = ScriptedAnswer::text("picture");
    held.held = true;
    ScriptedAnswer slow = ScriptedAnswer::text("picture");
    slow.delaySeconds = 10.0;
    ScriptedAnswer quick = ScriptedAnswer::text("picture");
    quick.delaySeconds = 2.0;
    // Sending happens at clock 0, so expected times equal the delays: 5.0 is frame 20, 2.0 is
    // frame 8 and 10.0 is frame 40. The earlier of answer and time-out decides, and without a
    // time-out the 10 s answer comes through.
    const std::vector<Case> cases = {
        {"held past its time-out", held, 5.0, true, 5.0},
        {"answer later than the time-out", slow, 5.0, true, 5.0},
        {"answer within the time-out", quick, 5.0, false, 2.0},
        {"no time-out waits as long as it takes", slow, std::nullopt, false, 10.0},
    };
    std::vector<Arrival> arrivals(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string path = "/images/" + std::to_string(i) + ".jpg";
        backend.on(path).answer(cases[i].answer);
        send(HttpRequest::download(base + path, cases[i].timeout), arrivals[i]);
    }
    // 60 frames are 15 s, enough for the slowest case at 10 s.
    frames(60);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(arrivals[i].result) << cases[i].what;
        const HttpResult& result = *arrivals[i].result;
        EXPECT_DOUBLE_EQ(arrivals[i].time, cases[i].expectedTime) << cases[i].what;
        if (cases[i].timesOut) {
            EXPECT_EQ(result.kind, HttpResultKind::ConnectionError) << cases[i].what;
            // A time-out has no kind of its own: it comes as a connection error and is told apart
            // by its text.
            EXPECT_NE(result.errorText.find("timed out"), std::string::npos) << cases[i].what;
        } else {
            EXPECT_TRUE(result.ok()) << cases[i].what;
            EXPECT_EQ(result.bytes, (std::vector<std::uint8_t>{'p', 'i', 'c', 't', 'u', 'r', 'e'}));
        }
    }
}

TEST_F(ScriptedBackendTest, BodyComesAsTextOrBytesAsTheRequestAsks)
{
    // The zero byte would cut a C string off after four characters, and 0x89 and 0xFF are not
    // valid UTF-8 here, so a copy that treats the body as text would show.
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x00, 0x0D, 0x0A, 0xFF};
    backend.on("/media/a.png").replyBytes(png);
    Arrival asBytes, asText;
    send(HttpRequest::download(base + "/media/a.png"), asBytes);
    send(HttpRequest::get(base + "/media/a.png"), asText);
    frames(1);

    EXPECT_EQ(asBytes.result->bytes, png);
    EXPECT_TRUE(asBytes.result->text.empty());
    // Built from the range, so the expected text holds all 8 bytes, the zero included.
    EXPECT_EQ(asText.result->text, std::string(png.begin(), png.end()));
    EXPECT_TRUE(asText.result->bytes.empty());
}

TEST_F(ScriptedBackendTest, StoppedSequenceLeavesNothingPending)
{
    backend.on("/getUser.php").reply("{}").hold();
    bool resumed = false;
    // The client and flag are parameters, not captures: the lambda object dies at the end of this
    // statement, while parameters live on in the coroutine's frame.
    owner.startSequence([](HttpClient& c, bool& flag) -> Sequence {
        co_await c.send(HttpRequest::post(base + "/getUser.php"));
        flag = true;
    }(client, resumed));
    EXPECT_EQ(backend.activeCount(), 1u);

    // Stopping the sequence also withdraws its request from the backend, at once and without a
    // frame in between.
    owner.stopAllSequences();
    EXPECT_EQ(backend.heldCount(), 0u);
    EXPECT_EQ(backend.release("/getUser.php"), 0u);
    frames(2);

    // The frames after the stop would have resumed the sequence if anything of it were left.
    EXPECT_FALSE(resumed);
    EXPECT_EQ(backend.activeCount(), 0u);
    EXPECT_EQ(client.transfersInFlight(), 0u);
    // It was sent all the same, so it stays on record.
    EXPECT_EQ(backend.requestsTo("/getUser.php").size(), 1u);
}

TEST_F(ScriptedBackendTest, WithoutSignalNoRequestGetsAnywhereUntilItIsBack)
{
    bool signal = true;
    // The check reads the local variable by reference, so the test switches the signal by
    // assigning to it.
    client.setSignalCheck([&signal] { return signal; });
    backend.on("/getUser.php").reply("held").hold();
    backend.on("/getCategories.php").reply("answered");
    Arrival running, sentWithout, sentAfter;
    send(HttpRequest::post(base + "/getUser.php"), running);
    frames(2);
    // Makes sure that a request is really under way before the signal goes.
    ASSERT_EQ(backend.heldCount("/getUser.php"), 1u);

    signal = false;
    send(HttpRequest::get(base + "/getCategories.php"), sentWithout);
    frames(1);
    // Loss of signal ends both the request already running and the one sent without signal, each
    // as a connection error.
    for (const Arrival* arrival : {&running, &sentWithout}) {
        ASSERT_TRUE(arrival->result.has_value());
        EXPECT_EQ(arrival->result->kind, HttpResultKind::ConnectionError);
    }
    EXPECT_TRUE(backend.requestsTo("/getCategories.php").empty()) << "it never left the phone";
    EXPECT_EQ(backend.activeCount(), 0u) << "the running one was let go";
    EXPECT_EQ(client.transfersInFlight(), 0u);

    signal = true;
    send(HttpRequest::get(base + "/getCategories.php"), sentAfter);
    frames(2);
    ASSERT_TRUE(sentAfter.result.has_value());
    EXPECT_EQ(sentAfter.result->text, "answered");
}

TEST(RecordedHttpRequestPath, IsTheAddressWithoutSchemeHostOrQuery)
{
    struct Case {
        std::string url;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:8080/api/getUser.php", "/api/getUser.php"},
        {"https://host.test/a/b.jpg?size=2#top", "/a/b.jpg"},
        {"http://host.test", "/"},
        {"http://host.test?x=/y", "/"},
        {"file:///data/thumbnails/12/a.jpg", "/data/thumbnails/12/a.jpg"},
        {"/relative/path", "/relative/path"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordedHttpRequest::pathOf(c.url), c.path) << c.url;
}

} // namespace
} // namespace platform
