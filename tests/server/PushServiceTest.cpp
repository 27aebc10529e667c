// The push service: devices register and subscribe to topics, a send with
// the sender's key reaches the devices of its topic, and waiting polls
// answer as soon as a message arrives.

#include "ServerTestSupport.h"

#include "server/push/PushService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace server_test;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

class PushService : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Every device here registers from 127.0.0.1.
        RunningServer::Options options;
        options.adjust = [](server::ServerOptions& settings) { settings.registrationsPerHour = 1000; };
        s_server = std::make_unique<RunningServer>(options);
    }
    static void TearDownTestSuite() { s_server.reset(); }
    RunningServer& server() { return *s_server; }

    json postJson(const std::string& path, const Fields& fields, int expectedStatus = 200)
    {
        auto result = server().post(path, fields);
        if (!result) {
            ADD_FAILURE() << path << ": no answer";
            return {};
        }
        EXPECT_EQ(result->status, expectedStatus) << path << ": " << result->body;
        return json::parse(result->body, nullptr, false);
    }

    std::string newDevice(const std::vector<std::string>& topics)
    {
        std::string token = postJson("/push/register", {}).value("token", "");
        EXPECT_FALSE(token.empty());
        for (const std::string& topic : topics)
            EXPECT_EQ(postJson("/push/subscribe", {{"token", token}, {"topic", topic}}).value("topic", ""), topic);
        return token;
    }

    json messagesOf(const std::string& token, int after = 0, int wait = 0)
    {
        return postJson("/push/poll", {{"token", token}, {"after", std::to_string(after)}, {"wait", std::to_string(wait)}})
            .value("messages", json::array());
    }

    static std::unique_ptr<RunningServer> s_server;
};

std::unique_ptr<RunningServer> PushService::s_server;

TEST_F(PushService, SendingWithoutTheSenderKeyIsRefusedAndReachesNobody)
{
    const std::string token = newDevice({"KeyTopic"});
    const std::string key = server().senderKey();
    const std::vector<Fields> refused = {
        // Every copy of the app holds the API key; it sends nothing.
        {{"key", server().apiKey()}, {"topic", "KeyTopic"}, {"body", "the app's key"}},
        {{"topic", "KeyTopic"}, {"body", "no key"}},
        {{"key", ""}, {"topic", "KeyTopic"}, {"body", "empty key"}},
        {{"key", "wrong"}, {"topic", "KeyTopic"}, {"body", "wrong key"}},
        {{"key", key.substr(0, key.size() - 1) + "?"}, {"topic", "KeyTopic"}, {"body", "last letter wrong"}},
        // Only the first "key" counts.
        {{"key", "wrong"}, {"key", key}, {"topic", "KeyTopic"}, {"body", "second key"}},
    };
    for (const Fields& fields : refused) {
        auto result = server().post("/push/send", fields);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 403) << fields.back().second;
    }
    EXPECT_TRUE(messagesOf(token).empty());

    json sent = postJson("/push/send", {{"key", key}, {"topic", "KeyTopic"}, {"body", "with the key"}});
    EXPECT_EQ(sent.value("devices", -1), 1);
    ASSERT_EQ(messagesOf(token).size(), 1u);
}

TEST_F(PushService, AMessageReachesOnlyTheDevicesOfItsTopicWithItsDataInOrder)
{
    const std::string subscribed = newDevice({"BZY_ANDROID", "Quinby_Testing"});
    const std::string elsewhere = newDevice({"Ardel_Testing"});
    json sent = postJson("/push/send", {{"key", server().senderKey()},
                                        {"topic", "BZY_ANDROID"},
                                        {"title", "New recipe"},
                                        {"body", "Smoked brisket is here"},
                                        {"data.recipe", "Smoked Brisket"},
                                        {"data.campaign", "winter"},
                                        {"ignored", "not data"}});
    EXPECT_EQ(sent.value("devices", -1), 1);

    json messages = messagesOf(subscribed);
    ASSERT_EQ(messages.size(), 1u);
    const json& message = messages[0];
    EXPECT_EQ(message["topic"], "BZY_ANDROID");
    EXPECT_EQ(message["notification"]["title"], "New recipe");
    EXPECT_EQ(message["notification"]["body"], "Smoked brisket is here");
    EXPECT_EQ(message["data"], json::parse(R"([{"key":"recipe","value":"Smoked Brisket"},
                                               {"key":"campaign","value":"winter"}])"));
    EXPECT_TRUE(messagesOf(elsewhere).empty());

    // A data-only message has no notification part.
    postJson("/push/send", {{"key", server().senderKey()}, {"topic", "Ardel_Testing"}, {"data.recipe", "Ribs"}});
    json dataOnly = messagesOf(elsewhere);
    ASSERT_EQ(dataOnly.size(), 1u);
    EXPECT_FALSE(dataOnly[0].contains("notification"));
}

TEST_F(PushService, AnInProcessSendReachesTheTopicsDevicesAndCountsThem)
{
    const std::string first = newDevice({"InProcessTopic", "InProcessOther"});
    const std::string second = newDevice({"InProcessTopic"});
    auto before = server().server().push().devicesPerTopic();
    ASSERT_TRUE(before) << before.errorText();
    EXPECT_EQ((*before)["InProcessTopic"], 2u);
    EXPECT_EQ((*before)["InProcessOther"], 1u);

    server::push::PushMessage message;
    message.topic = "InProcessTopic";
    message.notification = server::push::PushNotification{"Title", "Ribs are ready"};
    message.data = {{"recipe", "Sticky Ribs"}};
    auto reached = server().server().push().sendMessage(message);
    ASSERT_TRUE(reached) << reached.errorText();
    EXPECT_EQ(*reached, 2u);
    for (const std::string& token : {first, second}) {
        json messages = messagesOf(token);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0]["notification"]["body"], "Ribs are ready");
        EXPECT_EQ(messages[0]["data"], json::parse(R"([{"key":"recipe","value":"Sticky Ribs"}])"));
    }

    message.topic = "not a topic";
    EXPECT_FALSE(server().server().push().sendMessage(message));
    message.topic = "InProcessNobody";
    EXPECT_EQ(server().server().push().sendMessage(message).valueOr(99), 0u);
}

TEST_F(PushService, APollAfterAMessageIdCountsItAsReceived)
{
    const std::string token = newDevice({"CursorTopic"});
    for (const char* body : {"first", "second"})
        postJson("/push/send", {{"key", server().senderKey()}, {"topic", "CursorTopic"}, {"body", body}});
    json both = messagesOf(token);
    ASSERT_EQ(both.size(), 2u);
    const int firstId = both[0]["id"].get<int>();
    json rest = messagesOf(token, firstId);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0]["notification"]["body"], "second");
    EXPECT_TRUE(messagesOf(token, rest[0]["id"].get<int>()).empty());
}

TEST_F(PushService, ALongPollAnswersWithAMessageSentAfterItBegan)
{
    const std::string token = newDevice({"WaitTopic"});
    const auto began = Clock::now();
    auto waiting = std::async(std::launch::async, [&] { return messagesOf(token, 0, 4); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the poll did not wait";

    postJson("/push/send", {{"key", server().senderKey()}, {"topic", "WaitTopic"}, {"body", "while you waited"}});
    json messages = waiting.get();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["notification"]["body"], "while you waited");
    EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(3500));
}

TEST_F(PushService, UnknownDevicesAndBadTopicsAreRefused)
{
    postJson("/push/subscribe", {{"token", "no-such-device"}, {"topic", "BZY_ANDROID"}}, 404);
    postJson("/push/poll", {{"token", "no-such-device"}}, 404);
    const std::string token = newDevice({});
    for (const char* topic : {"", "two words", "slash/topic", "emoji\xF0\x9F\x94\xA5"})
        postJson("/push/subscribe", {{"token", token}, {"topic", topic}}, 400);
    auto result = server().post("/push/send", {{"key", server().senderKey()}, {"topic", "bad topic"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
}

TEST_F(PushService, AMessageReachesEveryWaitingDeviceOfItsTopic)
{
    // Far more than the few threads the server has: waiting holds none.
    constexpr int listeners = 24;
    std::vector<std::string> tokens;
    for (int i = 0; i < listeners; ++i)
        tokens.push_back(newDevice({"CrowdTopic"}));
    std::vector<std::future<json>> waiting;
    for (const std::string& token : tokens)
        waiting.push_back(std::async(std::launch::async, [this, token] { return messagesOf(token, 0, 10); }));
    const auto began = Clock::now();
    while (server().server().push().waitingPolls() < listeners && Clock::now() - began < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server().server().push().waitingPolls(), std::size_t{listeners});

    // The catalogue keeps answering while they wait.
    EXPECT_EQ(server().postText(RunningServer::api("/getRecipeName.php"), {{"id", "1"}}), "Smoked Beef Brisket");
    json sent = postJson("/push/send", {{"key", server().senderKey()}, {"topic", "CrowdTopic"}, {"body", "all"}});
    EXPECT_EQ(sent.value("devices", -1), listeners);
    for (auto& poll : waiting) {
        json messages = poll.get();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0]["notification"]["body"], "all");
    }
    EXPECT_EQ(server().server().push().waitingPolls(), 0u);
}

TEST_F(PushService, AKnownTokenKeepsItsDeviceAndAnUnknownOneGetsANewDevice)
{
    const std::string token = newDevice({"KeptTopic"});
    const std::size_t devicesBefore = server().server().push().devices();
    EXPECT_EQ(postJson("/push/register", {{"token", token}}).value("token", ""), token);
    EXPECT_EQ(server().server().push().devices(), devicesBefore);
    // Its topics came with it.
    postJson("/push/send", {{"key", server().senderKey()}, {"topic", "KeptTopic"}, {"body", "still here"}});
    EXPECT_EQ(messagesOf(token).size(), 1u);

    const std::string made = postJson("/push/register", {{"token", "made-up-token"}}).value("token", "");
    EXPECT_FALSE(made.empty());
    EXPECT_NE(made, "made-up-token");
    EXPECT_EQ(server().server().push().devices(), devicesBefore + 1);
}

TEST(PushServiceStop, StoppingTheServerEndsAWaitingPollAtOnce)
{
    RunningServer running;
    auto answer = running.post("/push/register", {});
    ASSERT_TRUE(answer);
    const std::string token = json::parse(answer->body).value("token", "");
    auto waiting = std::async(std::launch::async,
                              [&] { return running.post("/push/poll", {{"token", token}, {"wait", "30"}}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto stopping = Clock::now();
    running.stop();
    EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(2));
    waiting.get();
}

// Without the HTTP server, on a clock moved by hand.
class PushDevices : public testing::Test {
protected:
    PushDevices()
    {
        settings.clock = [this] { return now; };
        settings.deviceIdleSeconds = 30 * day;
        settings.registrationsPerHour = 3;
    }

    static server::FormFields form(const std::string& body) { return server::FormFields::parse(body).value(); }
    server::HttpReply registerFrom(server::push::PushService& service, const std::string& address,
                                   const std::string& token = "")
    {
        return service.registerDevice(form(token.empty() ? "" : "token=" + token), address);
    }
    static std::string tokenOf(const server::HttpReply& reply) { return json::parse(reply.body).value("token", ""); }

    static constexpr std::int64_t day = 24 * 3600;
    std::int64_t now = 1'700'000'000;
    server::push::PushService::Settings settings;
};

TEST_F(PushDevices, DevicesUnheardOfForTheIdleTimeAreDropped)
{
    server::push::PushService service(settings);
    const std::string quiet = tokenOf(registerFrom(service, "192.0.2.1"));
    const std::string busy = tokenOf(registerFrom(service, "192.0.2.2"));
    now += 20 * day;
    EXPECT_EQ(service.subscribe(form("token=" + busy + "&topic=T")).status, 200);
    now += 11 * day;
    // The next registration sweeps: the quiet device is 31 days idle, the
    // busy one 11.
    registerFrom(service, "192.0.2.3");
    EXPECT_EQ(service.subscribe(form("token=" + quiet + "&topic=T")).status, 404);
    EXPECT_EQ(service.subscribe(form("token=" + busy + "&topic=T")).status, 200);
    EXPECT_EQ(service.devices(), 2u);
    EXPECT_NE(tokenOf(registerFrom(service, "192.0.2.1", quiet)), quiet) << "a dropped token is unknown";
}

TEST_F(PushDevices, NewDevicesAreLimitedPerSourceAndHour)
{
    server::push::PushService service(settings);
    std::string kept;
    for (int i = 0; i < 3; ++i)
        kept = tokenOf(registerFrom(service, "198.51.100.7"));
    EXPECT_EQ(registerFrom(service, "198.51.100.7").status, 429);
    // One IPv6 subscriber holds a whole /64.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(registerFrom(service, "2001:db8:1:2::" + std::to_string(i + 1)).status, 200);
    EXPECT_EQ(registerFrom(service, "2001:db8:1:2:ffff::9").status, 429);
    // Others are not held back, nor is a device that comes back.
    EXPECT_EQ(registerFrom(service, "198.51.100.8").status, 200);
    EXPECT_EQ(tokenOf(registerFrom(service, "198.51.100.7", kept)), kept);
    now += 3600;
    EXPECT_EQ(registerFrom(service, "198.51.100.7").status, 200);
}

TEST_F(PushDevices, TheDeviceCapAnswers503OnlyWhenReached)
{
    settings.mostDevices = 2;
    server::push::PushService service(settings);
    EXPECT_EQ(registerFrom(service, "192.0.2.1").status, 200);
    EXPECT_EQ(registerFrom(service, "192.0.2.2").status, 200);
    server::HttpReply full = registerFrom(service, "192.0.2.3");
    EXPECT_EQ(full.status, 503);
    EXPECT_EQ(json::parse(full.body).value("error", ""), "TooManyDevices");
    now += 31 * day;
    EXPECT_EQ(registerFrom(service, "192.0.2.3").status, 200) << "idle devices make room";
}


// The connection's side of a poll, stood in for.
class HeldAnswer final : public server::http::AnswerChannel {
public:
    void send(server::http::SharedAnswer answer, std::string) override { answers.push_back(std::move(answer)); }
    void startTimer(std::chrono::milliseconds, std::function<void()>) override {}
    void whenGone(std::function<void()> gone) override { clientGone = std::move(gone); }

    std::vector<server::http::SharedAnswer> answers;
    std::function<void()> clientGone;
};

struct Poll {
    std::shared_ptr<HeldAnswer> channel = std::make_shared<HeldAnswer>();
};

Poll startPoll(server::push::PushService& service, const std::string& token)
{
    Poll poll;
    service.poll(server::FormFields::parse("token=" + token + "&wait=30").value(),
                 server::http::HttpExchange(server::http::HttpRequest{}, poll.channel));
    return poll;
}

TEST_F(PushDevices, ASecondPollOfADeviceEndsTheFirstAtOnce)
{
    server::push::PushService service(settings);
    const std::string token = tokenOf(registerFrom(service, "192.0.2.1"));
    Poll first = startPoll(service, token);
    EXPECT_TRUE(first.channel->answers.empty());
    EXPECT_EQ(service.waitingPolls(), 1u);
    Poll second = startPoll(service, token);
    ASSERT_EQ(first.channel->answers.size(), 1u);
    EXPECT_EQ(first.channel->answers[0]->status, 200);
    EXPECT_EQ(json::parse(first.channel->answers[0]->body), json::parse(R"({"messages":[]})"));
    EXPECT_TRUE(second.channel->answers.empty());
    EXPECT_EQ(service.waitingPolls(), 1u);
}

TEST_F(PushDevices, APollWhoseClientGoesStopsWaiting)
{
    server::push::PushService service(settings);
    const std::string token = tokenOf(registerFrom(service, "192.0.2.1"));
    Poll poll = startPoll(service, token);
    ASSERT_TRUE(poll.channel->clientGone);
    ASSERT_EQ(service.waitingPolls(), 1u);
    poll.channel->clientGone();
    EXPECT_EQ(service.waitingPolls(), 0u);
    EXPECT_TRUE(poll.channel->answers.empty());
}

TEST_F(PushDevices, ASendAnswersBeforeItsWaitingPollsAreAnswered)
{
    std::vector<std::function<void()>> fanOut;
    settings.fanOut = [&](std::function<void()> job) { fanOut.push_back(std::move(job)); };
    server::push::PushService service(settings);
    std::vector<Poll> polls;
    for (int i = 0; i < 3; ++i) {
        const std::string token = tokenOf(registerFrom(service, "192.0.2." + std::to_string(i + 1)));
        service.subscribe(form("token=" + token + "&topic=Ribs"));
        polls.push_back(startPoll(service, token));
    }
    server::HttpReply sent = service.send(form("topic=Ribs&body=now"));
    EXPECT_EQ(json::parse(sent.body).value("devices", -1), 3);
    for (const Poll& poll : polls)
        EXPECT_TRUE(poll.channel->answers.empty()) << "answered on the send's path";
    EXPECT_EQ(service.waitingPolls(), 0u);
    ASSERT_EQ(fanOut.size(), 1u);
    fanOut.front()();
    for (const Poll& poll : polls) {
        ASSERT_EQ(poll.channel->answers.size(), 1u);
        json messages = json::parse(poll.channel->answers[0]->body)["messages"];
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0]["notification"]["body"], "now");
    }
}

} // namespace
