// The push service: devices register and subscribe to topics, a send with
// the sender's key reaches the devices of its topic, and waiting polls
// answer as soon as a message arrives.

#include "ServerTestSupport.h"

#include "platform/postgres/PostgresMigrations.h"
#include "platform/postgres/PostgresPool.h"
#include "server/push/PostgresPushStore.h"
#include "server/push/PushService.h"
#include "server/push/SqlitePushStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using namespace server_test;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A server on the back-end (on `database` when given), with every device
// allowed from 127.0.0.1.
RunningServer::Options serverOn(Backend backend, std::size_t registrationsPerHour = 1000,
                                std::optional<std::string> database = std::nullopt)
{
    RunningServer::Options options = RunningServer::Options::on(backend);
    options.databaseUrl = std::move(database);
    // The count is captured by value because the function object outlives this call: it leaves
    // inside the returned options.
    options.adjust = [registrationsPerHour](server::ServerOptions& settings) {
        settings.registrationsPerHour = registrationsPerHour;
    };
    return options;
}

// The routes' side, shared by the tests of one back-end.
class PushService : public testing::TestWithParam<Backend> {
protected:
    // The servers are static and would otherwise live until the program ends. Clearing the map
    // here stops them while the test framework is still running.
    static void TearDownTestSuite() { s_servers.clear(); }

    void SetUp() override
    {
        // The first test on a back-end starts its server and the later ones reuse it. Devices,
        // topics and messages therefore stay from test to test, which is why tests that send use
        // topic names of their own and compare device counts with an earlier count.
        auto& running = s_servers[GetParam()];
        if (!running)
            running = std::make_unique<RunningServer>(serverOn(GetParam()));
    }
    RunningServer& server() { return *s_servers[GetParam()]; }

    json postJson(const std::string& path, const Fields& fields, int expectedStatus = 200)
    {
        return postTo(server(), path, fields, expectedStatus);
    }

    // The status is checked here, so a caller names it just when it expects something other than
    // 200. Failures are recorded without ending the test, since a function that returns a value
    // cannot use the ASSERT macros.
    static json postTo(RunningServer& running, const std::string& path, const Fields& fields, int expectedStatus = 200)
    {
        auto result = running.post(path, fields);
        if (!result) {
            ADD_FAILURE() << path << ": no answer";
            // This is a null value, and a body that is not JSON gives a discarded one below.
            // Calling value() on either throws, so a caller that reads a field from it fails there
            // and does not carry on with a default.
            return {};
        }
        EXPECT_EQ(result->status, expectedStatus) << path << ": " << result->body;
        return json::parse(result->body, nullptr, false);
    }

    std::string newDevice(const std::vector<std::string>& topics) { return newDeviceOn(server(), topics); }

    // Registers without a token, which makes a new device, then subscribes it to the topics one by
    // one. The answer to a subscription repeats the topic, and that is compared too.
    static std::string newDeviceOn(RunningServer& running, const std::vector<std::string>& topics)
    {
        std::string token = postTo(running, "/push/register", {}).value("token", "");
        EXPECT_FALSE(token.empty());
        for (const std::string& topic : topics)
            EXPECT_EQ(postTo(running, "/push/subscribe", {{"token", token}, {"topic", topic}}).value("topic", ""), topic);
        return token;
    }

    json messagesOf(const std::string& token, int after = 0, int wait = 0)
    {
        return messagesOn(server(), token, after, wait);
    }

    // With `after` at 0 nothing is acknowledged, so the same messages can be read again by a later
    // call. With `wait` at 0 the poll answers at once, even from an empty inbox. An answer without
    // "messages" reads as an empty list.
    static json messagesOn(RunningServer& running, const std::string& token, int after = 0, int wait = 0)
    {
        return postTo(running, "/push/poll",
                      {{"token", token}, {"after", std::to_string(after)}, {"wait", std::to_string(wait)}})
            .value("messages", json::array());
    }

    static inline std::map<Backend, std::unique_ptr<RunningServer>> s_servers;
};

// Runs the PushService tests once for each entry of bothBackends, with the back-end's name as part
// of the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, PushService, testing::ValuesIn(bothBackends), backendName<testing::TestParamInfo<Backend>>);

// The fixture's helpers, for the tests that start servers of their own.
struct PushServiceAccess : PushService {
    using PushService::messagesOn;
    using PushService::newDeviceOn;
    using PushService::postTo;
};

TEST_P(PushService, SendingWithoutTheSenderKeyIsRefusedAndReachesNobody)
{
    const std::string token = newDevice({"KeyTopic"});
    const std::string key = server().senderKey();
    // Fields is a list and not a map, so a name can occur twice and the order is kept; the last
    // case needs both. "body" stands last in each case because the failure message below takes the
    // last field to say which case it was.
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
    // Read after all the refusals, so one message that slipped through would show. The send that
    // follows uses the same topic and device with the right key, which proves that the inbox was
    // empty because of the refusals and not because of a lost subscription.
    EXPECT_TRUE(messagesOf(token).empty());

    json sent = postJson("/push/send", {{"key", key}, {"topic", "KeyTopic"}, {"body", "with the key"}});
    EXPECT_EQ(sent.value("devices", -1), 1);
    ASSERT_EQ(messagesOf(token).size(), 1u);
}

TEST_P(PushService, AMessageReachesOnlyTheDevicesOfItsTopicWithItsDataInOrder)
{
    const std::string subscribed = newDevice({"BZY_ANDROID", "Quinby_Testing"});
    const std::string elsewhere = newDevice({"Ardel_Testing"});
    // Fields that begin with "data." become the message's data with that prefix taken off:
    // "data.recipe" arrives as the key "recipe". "ignored" lacks the prefix and is dropped. Data
    // is a JSON array of pairs, so the comparison below also checks that it keeps the order in
    // which it was sent.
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

// The `after` of a poll is an acknowledgement: messages up to that id are left out of the answer.
// With two messages waiting, the first id leaves "second" alone, and the id of "second" leaves
// nothing.
TEST_P(PushService, APollAfterAMessageIdCountsItAsReceived)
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

TEST_P(PushService, ALongPollAnswersWithAMessageSentAfterItBegan)
{
    const std::string token = newDevice({"WaitTopic"});
    const auto began = Clock::now();
    // The poll blocks its caller, so it runs on a thread of its own. The future's destructor waits
    // for that thread, so the captured locals stay valid even when an assertion leaves the test
    // early.
    auto waiting = std::async(std::launch::async, [&] { return messagesOf(token, 0, 4); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A wait of zero just asks whether the poll has finished. Had it already answered, the send
    // below would not be testing a wake-up at all.
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the poll did not wait";

    postJson("/push/send", {{"key", server().senderKey()}, {"topic", "WaitTopic"}, {"body", "while you waited"}});
    json messages = waiting.get();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["notification"]["body"], "while you waited");
    // The poll may wait 4 seconds. Ending within 3.5 shows that the message ended it and not the
    // time running out.
    EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(3500));
}

TEST_P(PushService, UnknownDevicesAndBadTopicsAreRefused)
{
    postJson("/push/subscribe", {{"token", "no-such-device"}, {"topic", "BZY_ANDROID"}}, 404);
    postJson("/push/poll", {{"token", "no-such-device"}}, 404);
    // A real device without topics, so the 400s below are about the topic and not about the token,
    // which would give 404.
    const std::string token = newDevice({});
    for (const char* topic : {"", "two words", "slash/topic", "emoji\xF0\x9F\x94\xA5"})
        postJson("/push/subscribe", {{"token", token}, {"topic", topic}}, 400);
    // The sender's key is right here, so the topic is what gets refused: 400 and not 403.
    auto result = server().post("/push/send", {{"key", server().senderKey()}, {"topic", "bad topic"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
}

TEST_P(PushService, AMessageReachesEveryWaitingDeviceOfItsTopic)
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
    // The send must not go out before all the polls are parked. One that came later would find the
    // message on its first read, and the test would no longer show that a send wakes the whole
    // crowd. The loop gives up after five seconds, and the assertion below then reports how many
    // had arrived.
    while (server().server().push().waitingPolls() < listeners && Clock::now() - began < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server().server().push().waitingPolls(), std::size_t{listeners});

    // The catalogue keeps answering while they wait.
    EXPECT_EQ(server().postText(RunningServer::api("/getRecipeName.php"), {{"id", "1"}}), "Smoked Beef Brisket");
    json sent = postJson("/push/send", {{"key", server().senderKey()}, {"topic", "CrowdTopic"}, {"body", "all"}});
    EXPECT_EQ(sent.value("devices", -1), listeners);
    // Each get() joins one client. The waiting count is read after the last of them, when no poll
    // should be left.
    for (auto& poll : waiting) {
        json messages = poll.get();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0]["notification"]["body"], "all");
    }
    EXPECT_EQ(server().server().push().waitingPolls(), 0u);
}

TEST_P(PushService, AKnownTokenKeepsItsDeviceAndAnUnknownOneGetsANewDevice)
{
    const std::string token = newDevice({"KeptTopic"});
    // The server is shared with other tests, so the number of devices is compared with this one
    // and not with a fixed value.
    const std::size_t devicesBefore = server().server().push().devices();
    EXPECT_EQ(postJson("/push/register", {{"token", token}}).value("token", ""), token);
    EXPECT_EQ(server().server().push().devices(), devicesBefore);
    // Its topics came with it.
    postJson("/push/send", {{"key", server().senderKey()}, {"topic", "KeptTopic"}, {"body", "still here"}});
    EXPECT_EQ(messagesOf(token).size(), 1u);

    // A token the server does not know is not adopted: the device gets a new one, and the count
    // goes up by one.
    const std::string made = postJson("/push/register", {{"token", "made-up-token"}}).value("token", "");
    EXPECT_FALSE(made.empty());
    EXPECT_NE(made, "made-up-token");
    EXPECT_EQ(server().server().push().devices(), devicesBefore + 1);
}

TEST_P(PushService, AnInboxKeepsTheNewestMessagesOfAllItsTopics)
{
    const std::string token = newDevice({"FullA", "FullB"});
    // 100 is the inbox's size: 60 and 60 leave the last 40 of A and all of B.
    for (int i = 0; i < 60; ++i)
        postJson("/push/send", {{"key", server().senderKey()}, {"topic", "FullA"}, {"body", "a" + std::to_string(i)}});
    for (int i = 0; i < 60; ++i)
        postJson("/push/send", {{"key", server().senderKey()}, {"topic", "FullB"}, {"body", "b" + std::to_string(i)}});
    // Both topics share one limit. Of the 120 messages sent, the oldest 20 are gone, so a20 comes
    // first, a59 is at index 39, b0 at 40 and b59 at 99.
    json messages = messagesOf(token);
    ASSERT_EQ(messages.size(), 100u);
    EXPECT_EQ(messages.front()["notification"]["body"], "a20");
    EXPECT_EQ(messages[39]["notification"]["body"], "a59");
    EXPECT_EQ(messages[40]["notification"]["body"], "b0");
    EXPECT_EQ(messages.back()["notification"]["body"], "b59");
    for (std::size_t i = 1; i < messages.size(); ++i)
        EXPECT_LT(messages[i - 1]["id"].get<std::int64_t>(), messages[i]["id"].get<std::int64_t>());
}

// A server of its own on each back-end, restarted.
class PushRestart : public testing::TestWithParam<Backend> {};

INSTANTIATE_TEST_SUITE_P(Backends, PushRestart, testing::ValuesIn(bothBackends), backendName<testing::TestParamInfo<Backend>>);

// Restarting would disturb tests that share a server, so this one starts its own. A single device
// goes through it all, which lets the last check expect exactly one.
TEST_P(PushRestart, DevicesTopicsAndInboxesOutliveARestart)
{
    RunningServer running(serverOn(GetParam()));
    const std::string token = PushServiceAccess::newDeviceOn(running, {"Kept"});
    PushServiceAccess::postTo(running, "/push/send", {{"key", running.senderKey()}, {"topic", "Kept"}, {"body", "before"}});
    running.restart();

    // Getting the same token back means that the device was found after the restart; an unknown
    // token would have been replaced by a new one.
    EXPECT_EQ(PushServiceAccess::postTo(running, "/push/register", {{"token", token}}).value("token", ""), token);
    // Polled with `after` at 0, so "before" is not acknowledged and is still there, ahead of
    // "after", in the second read.
    json waiting = PushServiceAccess::messagesOn(running, token);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0]["notification"]["body"], "before");
    // Its topic came through too, and ids go on above the old ones.
    PushServiceAccess::postTo(running, "/push/send", {{"key", running.senderKey()}, {"topic", "Kept"}, {"body", "after"}});
    json both = PushServiceAccess::messagesOn(running, token);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_GT(both[1]["id"].get<std::int64_t>(), both[0]["id"].get<std::int64_t>());
    EXPECT_EQ(both[1]["notification"]["body"], "after");
    EXPECT_EQ(running.server().push().devices(), 1u);
}

// Several instances on one PostgreSQL database.
class PushInstances : public testing::Test {
protected:
    // The first on a database of its own, the others on the same one.
    static std::vector<std::unique_ptr<RunningServer>> start(int count, std::size_t registrationsPerHour = 1000)
    {
        std::vector<std::unique_ptr<RunningServer>> instances;
        // The first instance has to be up before the others, because they are given its database
        // URL. Without a URL the options leave the server to use a database of its own.
        instances.push_back(std::make_unique<RunningServer>(serverOn(Backend::postgres, registrationsPerHour)));
        for (int i = 1; i < count; ++i)
            instances.push_back(std::make_unique<RunningServer>(
                serverOn(Backend::postgres, registrationsPerHour, instances.front()->databaseUrl())));
        return instances;
    }
    // Asks `done` before looking at the time, so a condition that already holds succeeds however
    // short the limit is. Between attempts it sleeps 5 ms.
    static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds longest)
    {
        const auto began = Clock::now();
        while (!done()) {
            if (Clock::now() - began > longest)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

TEST_F(PushInstances, ADeviceRegisteredOnOnePollingOnAnotherGetsAMessageSentThroughAThird)
{
    auto instances = start(3);
    RunningServer& a = *instances[0];
    RunningServer& b = *instances[1];
    RunningServer& c = *instances[2];
    const std::string token = PushServiceAccess::newDeviceOn(a, {"Across"});
    // The poll may wait 20 seconds while the test allows 5 for the answer, so an answer in time
    // can have come from the message alone.
    auto waiting = std::async(std::launch::async, [&] { return PushServiceAccess::messagesOn(b, token, 0, 20); });
    // The poll has to be parked on B before C sends. Otherwise its first read could find the
    // message in the shared database, and nothing would have been woken across instances.
    ASSERT_TRUE(waitUntil([&] { return b.server().push().waitingPolls() == 1; }, std::chrono::seconds(5)));

    const auto sending = Clock::now();
    json sent = PushServiceAccess::postTo(c, "/push/send", {{"key", c.senderKey()}, {"topic", "Across"}, {"body", "hi"}});
    EXPECT_EQ(sent.value("devices", -1), 1);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "not woken across instances";
    // Measured from just before the send is posted to just after the poll has answered, so both
    // HTTP calls are included. It is reported but has no limit of its own beyond the five seconds
    // above.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sending);
    json messages = waiting.get();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["notification"]["body"], "hi");
    RecordProperty("send_to_receipt_ms", static_cast<int>(took.count()));
    std::printf("registered on A, polled on B, sent through C: received %lld ms after the send\n",
                static_cast<long long>(took.count()));
    // The same device reads its inbox anywhere: empty now that B acknowledged it.
    EXPECT_TRUE(PushServiceAccess::messagesOn(c, token, messages[0]["id"].get<int>()).empty());
}

TEST_F(PushInstances, TheRegistrationLimitHoldsAcrossInstances)
{
    // Three instances with a limit of three registrations per hour. They all come from this
    // machine, so they count as one source.
    auto instances = start(3, 3);
    PushServiceAccess::postTo(*instances[0], "/push/register", {});
    PushServiceAccess::postTo(*instances[1], "/push/register", {});
    PushServiceAccess::postTo(*instances[2], "/push/register", {});
    // Each instance has let in one device, well below the limit by its own count. All three must
    // refuse now, which they can do only by counting in the shared database.
    for (auto& instance : instances) {
        json refused = PushServiceAccess::postTo(*instance, "/push/register", {}, 429);
        EXPECT_EQ(refused.value("error", ""), "TooManyRegistrations");
    }
    EXPECT_EQ(instances[0]->server().push().devices(), 3u);
}

TEST_F(PushInstances, ADatabaseThatGoesAwayAnswers503AndComesBackByItself)
{
    auto instances = start(2);
    RunningServer& a = *instances[0];
    RunningServer& b = *instances[1];
    const std::string token = PushServiceAccess::newDeviceOn(a, {"Away"});
    // A short wait of 2 seconds, since nothing can wake this poll once the database is down and
    // the test has to sit through it.
    auto waiting = std::async(std::launch::async, [&] { return b.post("/push/poll", {{"token", token}, {"wait", "2"}}); });
    ASSERT_TRUE(waitUntil([&] { return b.server().push().waitingPolls() == 1; }, std::chrono::seconds(5)));

    // This stops the PostgreSQL server shared by the tests, not just one database on it, so it is
    // started again further down for this test and for those after it.
    ASSERT_TRUE(sharedPostgres().stop());
    // The waiting poll ends at its time with nothing, as without a message.
    auto ended = waiting.get();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->status, 200);
    EXPECT_EQ(json::parse(ended->body), json::parse(R"({"messages":[]})"));
    // One valid request for each push route, so that with the database up none would be refused
    // for its content. The 503 is therefore about the database, and Retry-After tells the client
    // when to try again.
    const std::vector<std::pair<std::string, Fields>> routes = {
        {"/push/register", {}},
        {"/push/subscribe", {{"token", token}, {"topic", "Away"}}},
        {"/push/poll", {{"token", token}, {"wait", "5"}}},
        {"/push/send", {{"key", a.senderKey()}, {"topic", "Away"}, {"body", "lost?"}}},
    };
    for (const auto& [path, fields] : routes) {
        auto answer = a.post(path, fields);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 503) << path << ": " << answer->body;
        EXPECT_EQ(answer->get_header_value("Retry-After"), "2") << path;
    }

    ASSERT_TRUE(sharedPostgres().restart());
    // Back by itself: a poll waits on B again and a send through A reaches it.
    ASSERT_TRUE(waitUntil([&] {
        // A poll without a wait, used as a probe: it answers 200 as soon as B can reach the
        // database again. It runs before the long poll, so that one is not spent on a 503.
        auto answer = b.post("/push/poll", {{"token", token}});
        return answer && answer->status == 200;
    }, std::chrono::seconds(10)));
    auto again = std::async(std::launch::async, [&] { return PushServiceAccess::messagesOn(b, token, 0, 20); });
    ASSERT_TRUE(waitUntil([&] { return b.server().push().waitingPolls() == 1; }, std::chrono::seconds(5)));
    PushServiceAccess::postTo(a, "/push/send", {{"key", a.senderKey()}, {"topic", "Away"}, {"body", "back"}});
    ASSERT_EQ(again.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    json messages = again.get();
    // One message and not two: the send answered with 503 during the outage left nothing in the
    // inbox.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["notification"]["body"], "back");
}

TEST(PushServiceStop, StoppingTheServerEndsAWaitingPollAtOnce)
{
    RunningServer running;
    auto answer = running.post("/push/register", {});
    ASSERT_TRUE(answer);
    const std::string token = json::parse(answer->body).value("token", "");
    auto waiting = std::async(std::launch::async,
                              [&] { return running.post("/push/poll", {{"token", token}, {"wait", "30"}}); });
    // Gives the poll time to reach the server and park. A stop that came earlier would find no
    // poll to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto stopping = Clock::now();
    running.stop();
    // The poll asked for 30 seconds, so a stop that waited for it to run out would go far over
    // this limit.
    EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(2));
    // Waits for the client thread to finish. What it received does not matter here, just that it
    // came back.
    waiting.get();
}

// Without the HTTP server, on a clock moved by hand.
class PushDevices : public testing::TestWithParam<Backend> {
protected:
    // The clock reads `now` through this fixture, so the service sees time move when a test adds
    // to it. Days can pass without sleeping. The small limits let a test reach them with a few
    // registrations.
    PushDevices()
    {
        settings.clock = [this] { return now.load(); };
        settings.deviceIdleSeconds = 30 * day;
        settings.registrationsPerHour = 3;
    }

    // The service over a new, empty store of the back-end.
    std::unique_ptr<server::push::PushService> makeService()
    {
        // The limits are taken from the settings at this moment, so a test that changes a setting
        // has to do so before calling makeService().
        const auto limits = server::push::PushService::limitsOf(settings);
        std::unique_ptr<server::push::PushStore> store;
        if (GetParam() == Backend::sqlite) {
            // An in-memory database is new and empty at each opening. A failure is recorded and
            // ends in a null pointer, which the tests check before using the service.
            auto opened = server::push::SqlitePushStore::open(":memory:", limits);
            EXPECT_TRUE(opened) << opened.errorText();
            if (opened)
                store = std::move(*opened);
        } else {
            store = postgresStore(limits);
        }
        if (!store)
            return nullptr;
        return std::make_unique<server::push::PushService>(settings, std::move(store));
    }

    std::unique_ptr<server::push::PushStore> postgresStore(const server::push::PushStore::Limits& limits)
    {
        const std::string url = freshPostgresDatabase();
        // The store is handed the pool by reference, so the fixture keeps it. The service is a
        // local of the test and is destroyed before the fixture, and so the pool outlasts the
        // store.
        m_pool = std::make_unique<platform::PostgresPool>(platform::PostgresPool::Options{.url = url, .size = 4});
        auto lease = m_pool->lease();
        EXPECT_TRUE(lease) << lease.errorText();
        if (!lease)
            return nullptr;
        // A fresh database has no tables yet. The push migrations are applied here, over a
        // connection leased from the same pool, before the store is built on it.
        const platform::PostgresSchemaTrack tracks[] = {{"push", server::push::PostgresPushStore::migrations()}};
        auto migrated = platform::PostgresMigrations::apply(lease->connection(), tracks, 1);
        EXPECT_TRUE(migrated) << migrated.errorText();
        return std::make_unique<server::push::PostgresPushStore>(*m_pool, server::push::PostgresPushStore::Options{.url = url},
                                                                 limits);
    }

    static server::FormFields form(const std::string& body) { return server::FormFields::parse(body).value(); }
    // The address stands for the client's source, by which registrations are counted. An empty
    // token sends an empty form, as a device does that registers for the first time.
    server::HttpReply registerFrom(server::push::PushService& service, const std::string& address,
                                   const std::string& token = "")
    {
        return service.registerDevice(form(token.empty() ? "" : "token=" + token), address);
    }
    static std::string tokenOf(const server::HttpReply& reply) { return json::parse(reply.body).value("token", ""); }

    static constexpr std::int64_t day = 24 * 3600;
    // Atomic because the service may read the clock on another thread while the test moves it. The
    // unit is seconds, as in `day`.
    std::atomic<std::int64_t> now = 1'700'000'000;
    server::push::PushService::Settings settings;
    std::unique_ptr<platform::PostgresPool> m_pool;
};

INSTANTIATE_TEST_SUITE_P(Backends, PushDevices, testing::ValuesIn(bothBackends), backendName<testing::TestParamInfo<Backend>>);

TEST_P(PushDevices, DevicesUnheardOfForTheIdleTimeAreDropped)
{
    auto made = makeService();
    ASSERT_TRUE(made);
    server::push::PushService& service = *made;
    const std::string quiet = tokenOf(registerFrom(service, "192.0.2.1"));
    const std::string busy = tokenOf(registerFrom(service, "192.0.2.2"));
    now += 20 * day;
    // Subscribing counts as being heard from, so the idle time of the busy device starts again at
    // day 20.
    EXPECT_EQ(service.subscribe(form("token=" + busy + "&topic=T")).status, 200);
    now += 11 * day;
    // The next registration sweeps: the quiet device is 31 days idle, the
    // busy one 11.
    registerFrom(service, "192.0.2.3");
    EXPECT_EQ(service.subscribe(form("token=" + quiet + "&topic=T")).status, 404);
    EXPECT_EQ(service.subscribe(form("token=" + busy + "&topic=T")).status, 200);
    // The busy device and the one whose registration did the sweep.
    EXPECT_EQ(service.devices(), 2u);
    EXPECT_NE(tokenOf(registerFrom(service, "192.0.2.1", quiet)), quiet) << "a dropped token is unknown";
}

TEST_P(PushDevices, NewDevicesAreLimitedPerSourceAndHour)
{
    auto made = makeService();
    ASSERT_TRUE(made);
    server::push::PushService& service = *made;
    std::string kept;
    // The three registrations use up this source's hour. The last token is kept to show later that
    // a known device can still come back.
    for (int i = 0; i < 3; ++i)
        kept = tokenOf(registerFrom(service, "198.51.100.7"));
    EXPECT_EQ(registerFrom(service, "198.51.100.7").status, 429);
    // One IPv6 subscriber holds a whole /64.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(registerFrom(service, "2001:db8:1:2::" + std::to_string(i + 1)).status, 200);
    // The first 64 bits, 2001:db8:1:2, are the same as in the three addresses above, so this one
    // counts with them although the rest differs.
    EXPECT_EQ(registerFrom(service, "2001:db8:1:2:ffff::9").status, 429);
    // Others are not held back, nor is a device that comes back.
    EXPECT_EQ(registerFrom(service, "198.51.100.8").status, 200);
    EXPECT_EQ(tokenOf(registerFrom(service, "198.51.100.7", kept)), kept);
    // Exactly one hour is enough for the source to be allowed new devices again.
    now += 3600;
    EXPECT_EQ(registerFrom(service, "198.51.100.7").status, 200);
}

TEST_P(PushDevices, TheDeviceCapAnswers503OnlyWhenReached)
{
    settings.mostDevices = 2;
    auto made = makeService();
    ASSERT_TRUE(made);
    server::push::PushService& service = *made;
    EXPECT_EQ(registerFrom(service, "192.0.2.1").status, 200);
    EXPECT_EQ(registerFrom(service, "192.0.2.2").status, 200);
    // A new address with no registrations yet, so the hourly limit cannot be the reason: the cap
    // of two devices is.
    server::HttpReply full = registerFrom(service, "192.0.2.3");
    EXPECT_EQ(full.status, 503);
    EXPECT_EQ(json::parse(full.body).value("error", ""), "TooManyDevices");
    // Both devices are now idle for 31 days, over the limit of 30. The registration succeeds just
    // because idle devices are dropped before the cap is applied.
    now += 31 * day;
    EXPECT_EQ(registerFrom(service, "192.0.2.3").status, 200) << "idle devices make room";
}


// The connection's side of a poll, stood in for. Answers may come from
// the fan-out thread.
class HeldAnswer final : public server::http::AnswerChannel {
public:
    // Keeps the answer for the test to look at, where a real connection would write it out. The
    // list is locked because the sending thread need not be the test's.
    void send(server::http::SharedAnswer answer, std::string) override
    {
        std::lock_guard lock(mutex);
        answers.push_back(std::move(answer));
    }
    // Does nothing, so a wait started on this channel never runs out by itself. An answer in these
    // tests has another cause: a message, a newer poll, or a poll that does not wait.
    void startTimer(std::chrono::milliseconds, std::function<void()>) override {}
    // Keeps the callback so that a test can call it and play the client that hangs up.
    void whenGone(std::function<void()> gone) override { clientGone = std::move(gone); }
    std::size_t answered()
    {
        std::lock_guard lock(mutex);
        return answers.size();
    }

    std::mutex mutex;
    std::vector<server::http::SharedAnswer> answers;
    std::function<void()> clientGone;
};

// Holds the channel by shared pointer, so a copy of a Poll, such as one stored in a vector, still
// sees the answers that the service sends.
struct Poll {
    std::shared_ptr<HeldAnswer> channel = std::make_shared<HeldAnswer>();
};

// Jobs handed to the fan-out, run when the test says so.
class HeldJobs {
public:
    void post(std::function<void()> job)
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    // Runs what has come, again and again, until `done` or five seconds.
    bool runUntil(const std::function<bool()>& done)
    {
        const auto began = Clock::now();
        while (!done()) {
            if (Clock::now() - began > std::chrono::seconds(5))
                return false;
            // The jobs are swapped out under the lock and run without it. A job that posts another
            // would otherwise lock the same mutex twice. What is posted meanwhile runs in the next
            // round, if `done` is still false.
            std::vector<std::function<void()>> jobs;
            {
                std::lock_guard lock(m_mutex);
                jobs.swap(m_jobs);
            }
            for (auto& job : jobs)
                job();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_jobs;
};

Poll startPoll(server::push::PushService& service, const std::string& token)
{
    Poll poll;
    // Returns as soon as the service has taken the poll, whether answered or parked. The service
    // gets the channel inside the exchange, and the test keeps its own hold on it.
    service.poll(server::FormFields::parse("token=" + token + "&wait=30").value(),
                 server::http::HttpExchange(server::http::HttpRequest{}, poll.channel));
    return poll;
}

TEST_P(PushDevices, ASecondPollOfADeviceEndsTheFirstAtOnce)
{
    auto made = makeService();
    ASSERT_TRUE(made);
    server::push::PushService& service = *made;
    const std::string token = tokenOf(registerFrom(service, "192.0.2.1"));
    Poll first = startPoll(service, token);
    EXPECT_EQ(first.channel->answered(), 0u);
    EXPECT_EQ(service.waitingPolls(), 1u);
    Poll second = startPoll(service, token);
    // Checked right after the second poll was started, with no waiting: the first one has to be
    // ended within that call. It gets an ordinary empty answer, 200 with no messages, and not an
    // error.
    ASSERT_EQ(first.channel->answers.size(), 1u);
    EXPECT_EQ(first.channel->answers[0]->status, 200);
    EXPECT_EQ(json::parse(first.channel->answers[0]->body), json::parse(R"({"messages":[]})"));
    EXPECT_EQ(second.channel->answered(), 0u);
    // Still one, not two: the newer poll has taken the place of the older one.
    EXPECT_EQ(service.waitingPolls(), 1u);
    // One that does not wait ends it too.
    auto quick = std::make_shared<HeldAnswer>();
    service.poll(form("token=" + token + "&wait=0"), server::http::HttpExchange(server::http::HttpRequest{}, quick));
    EXPECT_EQ(quick->answered(), 1u);
    EXPECT_EQ(second.channel->answered(), 1u);
    EXPECT_EQ(service.waitingPolls(), 0u);
}

TEST_P(PushDevices, APollWhoseClientGoesStopsWaiting)
{
    auto made = makeService();
    ASSERT_TRUE(made);
    server::push::PushService& service = *made;
    const std::string token = tokenOf(registerFrom(service, "192.0.2.1"));
    Poll poll = startPoll(service, token);
    // The service must have left its callback with the channel when it parked the poll, or it
    // would never learn that the client has gone.
    ASSERT_TRUE(poll.channel->clientGone);
    ASSERT_EQ(service.waitingPolls(), 1u);
    poll.channel->clientGone();
    EXPECT_EQ(service.waitingPolls(), 0u);
    // The poll is forgotten without an answer, since nobody is left to read one.
    EXPECT_EQ(poll.channel->answered(), 0u);
}

TEST_P(PushDevices, ASendAnswersBeforeItsWaitingPollsAreAnswered)
{
    HeldJobs fanOut;
    // Jobs are put aside and not run, which freezes the moment between the send's answer and the
    // waking of the polls.
    settings.fanOut = [&](std::function<void()> job) { fanOut.post(std::move(job)); };
    auto made = makeService();
    ASSERT_TRUE(made);
    server::push::PushService& service = *made;
    std::vector<Poll> polls;
    for (int i = 0; i < 3; ++i) {
        const std::string token = tokenOf(registerFrom(service, "192.0.2." + std::to_string(i + 1)));
        service.subscribe(form("token=" + token + "&topic=Ribs"));
        polls.push_back(startPoll(service, token));
    }
    // This device is subscribed to nothing. Its poll should stay parked, so the count goes from 4
    // to 1 and not to 0.
    const std::string elsewhere = tokenOf(registerFrom(service, "192.0.2.9"));
    Poll other = startPoll(service, elsewhere);
    EXPECT_EQ(service.waitingPolls(), 4u);
    server::HttpReply sent = service.send(form("topic=Ribs&body=now"));
    // The number of devices is already known in the answer to the send, although no fan-out job
    // has run yet.
    EXPECT_EQ(json::parse(sent.body).value("devices", -1), 3);
    for (const Poll& poll : polls)
        EXPECT_EQ(poll.channel->answered(), 0u) << "answered on the send's path";
    // The jobs run here, on the test's thread. The condition is asked again after each round
    // because some of the work may reach the fan-out later, from another thread.
    ASSERT_TRUE(fanOut.runUntil([&] { return service.waitingPolls() == 1; }));
    for (const Poll& poll : polls) {
        ASSERT_EQ(poll.channel->answered(), 1u);
        json messages = json::parse(poll.channel->answers[0]->body)["messages"];
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0]["notification"]["body"], "now");
    }
    EXPECT_EQ(other.channel->answered(), 0u) << "a device of another topic was woken";
}

} // namespace

namespace {

// A store that lets a send land just after a poll has read its inbox.
class SendDuringRead final : public server::push::PushStore {
public:
    // Takes over the real store and passes the calls on to it. Only startPoll() adds something of
    // its own.
    explicit SendDuringRead(std::unique_ptr<server::push::PushStore> inner) : m_inner(std::move(inner)) {}

    platform::Result<Registration> registerDevice(const NewDevice& device) override
    {
        return m_inner->registerDevice(device);
    }
    platform::Result<Subscription> subscribe(const std::string& key, const std::string& topic, std::int64_t now) override
    {
        return m_inner->subscribe(key, topic, now);
    }
    platform::Result<std::optional<std::vector<std::string>>> startPoll(const std::string& key, std::int64_t after,
                                                                        std::int64_t now) override
    {
        // The order makes the race: the inbox is read, then the send stores its message, and then
        // the older, empty result is returned. Taking the hook out before calling it makes it work
        // once, so a later poll goes straight through.
        auto read = m_inner->startPoll(key, after, now);
        if (auto send = std::exchange(sendAfterRead, nullptr))
            send();
        return read;
    }
    platform::Result<Sent> send(const server::push::PushMessage& message, std::int64_t now) override
    {
        return m_inner->send(message, now);
    }
    platform::Result<std::vector<Inbox>> inboxesOf(const std::vector<std::string>& keys) override
    {
        return m_inner->inboxesOf(keys);
    }
    platform::Result<std::size_t> dropIdleDevices(std::int64_t seenBefore, std::int64_t now) override
    {
        return m_inner->dropIdleDevices(seenBefore, now);
    }
    platform::Result<std::size_t> deviceCount() override { return m_inner->deviceCount(); }
    // Passed on to the inner store, so that whatever it reports as changed still reaches the
    // service.
    void watch(std::function<void()> changed) override { m_inner->watch(std::move(changed)); }
    void stopWatching() override { m_inner->stopWatching(); }

    // Set by the test just before the poll it should disturb. While it is empty, startPoll() is a
    // plain read.
    std::function<void()> sendAfterRead;

private:
    std::unique_ptr<server::push::PushStore> m_inner;
};

TEST(PushWake, AMessageThatLandsWhileAPollReadsItsInboxIsNotMissed)
{
    server::push::PushService::Settings settings;
    // Jobs run at once on the thread that sends, so everything has happened by the time poll()
    // returns and the test needs no waiting.
    settings.fanOut = [](std::function<void()> job) { job(); };
    auto inner = server::push::SqlitePushStore::open(":memory:", server::push::PushService::limitsOf(settings));
    ASSERT_TRUE(inner) << inner.errorText();
    auto store = std::make_unique<SendDuringRead>(std::move(*inner));
    // Taken before the store is moved into the service. The move hands over the pointer and not
    // the object, so the reference stays good for as long as the service lives.
    SendDuringRead& hooked = *store;
    server::push::PushService service(settings, std::move(store));
    auto form = [](const std::string& body) { return server::FormFields::parse(body).value(); };
    const std::string token = json::parse(service.registerDevice(form(""), "192.0.2.1").body).value("token", "");
    ASSERT_EQ(service.subscribe(form("token=" + token + "&topic=Race")).status, 200);

    // The read finds nothing; the message lands before the poll parks.
    hooked.sendAfterRead = [&] { EXPECT_EQ(service.send(form("topic=Race&body=between")).status, 200); };
    auto channel = std::make_shared<HeldAnswer>();
    // Inside this call the store reads an empty inbox, the hook sends "between", and the empty
    // result comes back. A service that trusted that result would park the poll, and with no
    // further message it would stay there. The answer has to be on the channel when the call
    // returns.
    service.poll(form("token=" + token + "&wait=30"), server::http::HttpExchange(server::http::HttpRequest{}, channel));
    ASSERT_EQ(channel->answered(), 1u) << "the poll waits for a message already in its inbox";
    json messages = json::parse(channel->answers[0]->body)["messages"];
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["notification"]["body"], "between");
    // The poll must not be both answered and still counted as waiting.
    EXPECT_EQ(service.waitingPolls(), 0u);
}

} // namespace
