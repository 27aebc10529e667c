// The push service: devices register and subscribe to topics, a keyed
// send reaches the devices of its topic, and a waiting poll answers as
// soon as a message arrives.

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
    static void SetUpTestSuite() { s_server = std::make_unique<RunningServer>(); }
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

TEST_F(PushService, SendingWithoutTheRightKeyIsRefusedAndReachesNobody)
{
    const std::string token = newDevice({"KeyTopic"});
    const std::string key = server().apiKey();
    const std::vector<Fields> refused = {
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
    json sent = postJson("/push/send", {{"key", server().apiKey()},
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
    postJson("/push/send", {{"key", server().apiKey()}, {"topic", "Ardel_Testing"}, {"data.recipe", "Ribs"}});
    json dataOnly = messagesOf(elsewhere);
    ASSERT_EQ(dataOnly.size(), 1u);
    EXPECT_FALSE(dataOnly[0].contains("notification"));
}

TEST_F(PushService, APollAfterAMessageIdCountsItAsReceived)
{
    const std::string token = newDevice({"CursorTopic"});
    for (const char* body : {"first", "second"})
        postJson("/push/send", {{"key", server().apiKey()}, {"topic", "CursorTopic"}, {"body", body}});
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

    postJson("/push/send", {{"key", server().apiKey()}, {"topic", "WaitTopic"}, {"body", "while you waited"}});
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
    auto result = server().post("/push/send", {{"key", server().apiKey()}, {"topic", "bad topic"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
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

// Without the HTTP server: a poll over the limit of waiting polls answers
// at once with 503, so its device pauses instead of asking again at once.
TEST(PushServiceLimits, APollOverTheLimitOfWaitingPollsIsToldToComeBackLater)
{
    server::push::PushService::Settings settings;
    settings.mostWaitingPolls = 1;
    server::push::PushService service(settings);
    auto form = [](const std::string& body) { return server::FormFields::parse(body).value(); };
    auto tokenOf = [&] { return json::parse(service.registerDevice(form("")).body).value("token", ""); };
    const std::string first = tokenOf();
    const std::string second = tokenOf();

    auto waiting = std::async(std::launch::async, [&] { return service.poll(form("token=" + first + "&wait=5")); });
    const auto started = Clock::now();
    while (service.waitingPolls() == 0 && Clock::now() - started < std::chrono::seconds(4))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(service.waitingPolls(), 1u) << "the first poll never began to wait";
    const auto began = Clock::now();
    server::HttpReply busy = service.poll(form("token=" + second + "&wait=5"));
    EXPECT_EQ(busy.status, 503);
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(1));
    // Polls that need not wait still answer.
    EXPECT_EQ(service.poll(form("token=" + second)).status, 200);

    service.shutDown();
    EXPECT_EQ(waiting.get().status, 200);
}

} // namespace
