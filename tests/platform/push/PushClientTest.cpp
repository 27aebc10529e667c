// PushClient against a scripted HTTP backend: registering, long-polling,
// delivering messages in order, subscribing topics, registering again when
// the service forgot the device, and the phone's permission answers.

#include "platform/push/PushClient.h"

#include "platform/android/AndroidProfile.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ScriptedHttpBackend.h"
#include "platform/runtime/Runtime.h"
#include "platform/secure/SecureCredentialStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

// The client puts "/register", "/poll" and "/subscribe" after this address, and the backend's
// scripts match on the path, so the "/push" at its end has to agree with the paths scripted below.
const std::string serviceUrl = "http://127.0.0.1:9/push";
const std::string noMessages = R"({"messages":[]})";

class PushClientTest : public ::testing::Test {
protected:
    // Tests that script the same path again replace this answer: the forgotten-device test expects
    // device-1 and then device-2, with no extra device-1 in front.
    PushClientTest() { backend.on("/push/register").reply(R"({"token":"device-1"})"); }

    // Requests and callbacks move on only while frames run. Each frame is 1/60 s, so 60 of them
    // make one second of the client's pauses and time-outs.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            runtime.frame(1.0 / 60.0);
    }

    // The "after" field of each poll, in the order sent. A poll without the field is listed as
    // "?", so it fails a comparison instead of passing unnoticed.
    std::vector<std::string> polledAfter()
    {
        std::vector<std::string> values;
        for (const auto& request : backend.requestsTo("/push/poll"))
            values.push_back(request.field("after").value_or("?"));
        return values;
    }

    // The order of these members matters: http is built on backend and push on http, and they are
    // destroyed in reverse, so the client goes while everything it uses still exists.
    Runtime runtime;
    ScriptedHttpBackend backend;
    HttpClient http{backend};
    // 25 is the wait in seconds sent with each poll, and 5 is the pause in seconds after a failed
    // one. The frame counts in the tests below are worked out from these two numbers.
    PushClient push{http, {serviceUrl, 25, 5}};
};

TEST_F(PushClientTest, RegistersForTheFirstTokenListenerThenDeliversPolledMessagesInOrder)
{
    // hold() applies to the reply just before it. The second poll therefore stays open with its
    // empty answer pending, and no third poll goes out however many frames run.
    backend.on("/push/poll")
        .reply(R"({"messages":[{"id":4,"topic":"BZY_ANDROID","notification":{"title":"Hi","body":"New ribs"},
                   "data":[{"key":"recipe","value":"Sticky Ribs"},{"key":"campaign","value":"winter"}]},
                  {"id":5,"topic":"BZY_ANDROID","data":[]}]})")
        .reply(noMessages)
        .hold();
    std::vector<std::string> tokens;
    std::vector<PushMessage> received;
    push.addMessageListener([&](const PushMessage& message) { received.push_back(message); });
    EXPECT_TRUE(backend.requestsTo("/push/register").empty()) << "a message listener alone registers nothing";
    // The first token listener is what starts registration. The message listener is already in
    // place by then, so both messages go straight to it.
    push.addTokenListener([&](const std::string& token) { tokens.push_back(token); });
    frames(5);

    EXPECT_EQ(tokens, std::vector<std::string>{"device-1"});
    ASSERT_EQ(received.size(), 2u);
    // Stops the test here if the notification is absent, since the next line reads through it.
    ASSERT_TRUE(received[0].notification);
    EXPECT_EQ(received[0].notification->body, "New ribs");
    using Entry = std::pair<std::string, std::string>;
    // The entries stay in the order the service sent them. A sorted container would put "campaign"
    // before "recipe" and fail here.
    EXPECT_EQ(received[0].data, (std::vector<Entry>{{"recipe", "Sticky Ribs"}, {"campaign", "winter"}}));
    // Message 5 has no "notification" in its JSON, so the optional stays empty and a listener has
    // to check it before use.
    EXPECT_FALSE(received[1].notification);
    // The next poll says what has arrived, and waits at the service.
    EXPECT_EQ(polledAfter(), (std::vector<std::string>{"0", "5"}));
    auto polls = backend.requestsTo("/push/poll");
    EXPECT_EQ(polls.back().field("token"), "device-1");
    EXPECT_EQ(polls.back().field("wait"), "25");
}

TEST_F(PushClientTest, MessagesWaitForTheFirstMessageListenerAndRepeatsAreDropped)
{
    // The same message, id 7, answers two polls in a row, as if the service had not yet seen that
    // it arrived. The client has to recognise the id and drop the second copy.
    const std::string one = R"({"messages":[{"id":7,"topic":"T","notification":{"title":"","body":"once"},"data":[]}]})";
    backend.on("/push/poll").reply(one).reply(one).reply(noMessages).hold();
    push.addTokenListener([](const std::string&) {});
    // These frames fetch the message while nobody listens, so the client must keep it until the
    // listener below is added.
    frames(5);
    std::vector<std::string> bodies;
    push.addMessageListener([&](const PushMessage& message) { bodies.push_back(message.notification->body); });
    frames(2);
    EXPECT_EQ(bodies, std::vector<std::string>{"once"});
}

// No token listener is added here, so the single register request shows that subscribe() starts
// registration by itself and that both subscriptions share it.
TEST_F(PushClientTest, ASubscriptionWaitsForTheTokenAndReportsItsOutcome)
{
    backend.on("/push/poll").reply(noMessages).hold();
    // The answer depends on the topic: "Broken" gets a 500, any other topic is echoed back as a
    // success.
    backend.on("/push/subscribe").replyWith([](const RecordedHttpRequest& request) {
        std::string topic = request.field("topic").value_or("");
        if (topic == "Broken")
            return ScriptedAnswer::text("Internal Server Error", 500);
        return ScriptedAnswer::text(R"({"topic":")" + topic + R"("})");
    });
    std::vector<std::pair<std::string, bool>> outcomes;
    // The topic is captured by value because the callbacks run during the later frames, when the
    // loop variable is gone. The pointer stays good, as it points to a string literal.
    for (const char* topic : {"BZY_ANDROID", "Broken"})
        push.subscribe(topic, [&, topic](Status status) { outcomes.emplace_back(topic, static_cast<bool>(status)); });
    frames(5);

    EXPECT_EQ(backend.requestsTo("/push/register").size(), 1u);
    auto subscriptions = backend.requestsTo("/push/subscribe");
    ASSERT_EQ(subscriptions.size(), 2u);
    EXPECT_EQ(subscriptions[0].field("token"), "device-1");
    // The two requests may end in either order.
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<std::pair<std::string, bool>>{{"BZY_ANDROID", true}, {"Broken", false}}));
    // Only the topic the service accepted is remembered; the one answered with 500 is not listed.
    EXPECT_EQ(push.subscribedTopics(), std::vector<std::string>{"BZY_ANDROID"});
}

TEST_F(PushClientTest, AForgottenDeviceRegistersAgainAndSubscribesItsTopicsAgain)
{
    // The second register answer is used only if the client registers again, so device-2 among the
    // tokens proves that it did.
    backend.on("/push/register").reply(R"({"token":"device-1"})").reply(R"({"token":"device-2"})");
    // A 404 with the error "UnknownDevice" is handled apart from other failed polls: it leads to a
    // new registration, not just to another poll after the pause.
    backend.on("/push/poll").reply(R"({"error":"UnknownDevice"})", 404).reply(noMessages).hold();
    backend.on("/push/subscribe").reply(R"({"topic":"BZY_ANDROID"})");
    std::vector<std::string> tokens;
    push.addTokenListener([&](const std::string& token) { tokens.push_back(token); });
    push.subscribe("BZY_ANDROID", {});
    // Eight frames are about 0.13 s, far below the 5 s pause, so the second registration has to
    // follow the 404 without waiting for it.
    frames(8);

    EXPECT_EQ(tokens, (std::vector<std::string>{"device-1", "device-2"}));
    std::vector<std::string> subscribedWith;
    for (const auto& request : backend.requestsTo("/push/subscribe"))
        subscribedWith.push_back(request.field("token").value_or(""));
    // The test subscribes once, yet two requests go out: the client repeats its topics itself
    // under the new token.
    EXPECT_EQ(subscribedWith, (std::vector<std::string>{"device-1", "device-2"}));
    EXPECT_EQ(push.token(), "device-2");
}

TEST_F(PushClientTest, AFailedPollIsTriedAgainAfterThePause)
{
    backend.on("/push/poll").failConnection().reply(noMessages).hold();
    push.addTokenListener([](const std::string&) {});
    frames(5);
    EXPECT_EQ(backend.requestsTo("/push/poll").size(), 1u);
    // 5 + 240 frames are about 4.1 s, still inside the 5 s pause. The 120 frames below bring it to
    // about 6.1 s, when the second poll must have gone out.
    frames(4 * 60);
    EXPECT_EQ(backend.requestsTo("/push/poll").size(), 1u) << "tried again before the pause was over";
    frames(2 * 60);
    EXPECT_EQ(backend.requestsTo("/push/poll").size(), 2u);
}

// Whatever goes wrong with a poll's answer, nothing is delivered, nothing
// throws, and the next poll goes out after the pause. A poll held past its
// own time-out (the service's wait plus 15 s) ends the same way.
TEST(PushClientFaults, EveryBadPollAnswerIsTriedAgainAfterThePause)
{
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        double failsAfter; // seconds until the poll has failed
    };
    // A good answer that never arrives, so only the client's own time-out can end this poll.
    ScriptedAnswer held = ScriptedAnswer::text(noMessages);
    held.held = true;
    const Case cases[] = {
        {"no connection", ScriptedAnswer::connectionError(), 0},
        {"server error", ScriptedAnswer::text("<html>Internal Server Error</html>", 500), 0},
        // A redirect not followed is a failed poll, whatever its body holds.
        {"redirect", ScriptedAnswer::text(R"({"messages":[{"id":3,"topic":"T","notification":{"title":"","body":"x"},"data":[]}]})", 302), 0},
        {"empty body", ScriptedAnswer::text(""), 0},
        {"not JSON", ScriptedAnswer::text("<html>Bad Gateway</html>"), 0},
        {"wrong types", ScriptedAnswer::text(R"({"messages":{"id":"one","data":7}})"), 0},
        {"cut off", ScriptedAnswer::text(R"({"messages":[{"id":3,"topic":"BZY_AN)"), 0},
        {"held past the time-out", held, 25 + 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything is built anew for each case, so request counts start at zero and no pause
        // carries over from the case before.
        Runtime runtime;
        ScriptedHttpBackend backend;
        HttpClient http{backend};
        backend.on("/push/register").reply(R"({"token":"device-1"})");
        backend.on("/push/poll").answer(c.answer).reply(noMessages).hold();
        PushClient push{http, {serviceUrl, 25, 5}};
        std::size_t delivered = 0;
        push.addMessageListener([&](const PushMessage&) { ++delivered; });
        push.addTokenListener([](const std::string&) {});
        auto run = [&](double seconds) {
            for (int i = 0; i < static_cast<int>(seconds * 60); ++i)
                runtime.frame(1.0 / 60.0);
        };
        // The pause runs from the moment of failure. A poll that fails at once is checked at 4 s
        // and 6 s, around a retry due at 5 s; the held one fails at 40 s and is checked at 44 s
        // and 46 s.
        run(c.failsAfter + 4);
        EXPECT_EQ(backend.requestsTo("/push/poll").size(), 1u) << "tried again before the pause was over";
        run(2);
        EXPECT_EQ(backend.requestsTo("/push/poll").size(), 2u) << "not tried again after the pause";
        EXPECT_EQ(delivered, 0u);
        // A bad poll answer does not cost the device its registration; only the service's
        // "UnknownDevice" leads to a new one.
        EXPECT_TRUE(push.isRegistered());
    }
}

// --- The device token kept between runs ------------------------------------------

class KeptDeviceTokenTest : public ::testing::Test {
protected:
    KeptDeviceTokenTest()
    {
        // mkdtemp writes the real folder name over the six X's in place, so the pattern has to be
        // a writable string and is itself the result.
        std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-push-XXXXXX").string();
        folder = ::mkdtemp(pattern.data()) ? pattern : std::string();
        store = std::make_unique<SecureCredentialStore>(folder + "/secure");
        backend.on("/push/poll").reply(noMessages).hold();
        backend.on("/push/subscribe").replyWith([](const RecordedHttpRequest& request) {
            return ScriptedAnswer::text(R"({"topic":")" + request.field("topic").value_or("") + R"("})");
        });
    }
    ~KeptDeviceTokenTest() override
    {
        // The client holds a plain pointer to the store, so it goes before the store's folder is
        // deleted. The members would be destroyed only after this body has run.
        push.reset();
        std::error_code ignored;
        // The overload with an error code does not throw for a file system error, which must not
        // escape from a destructor.
        std::filesystem::remove_all(folder, ignored);
    }

    // A client as the app makes one at each start, on the same store.
    void start()
    {
        // The old client is gone before the new one is built, as when the app is closed and
        // started again. Only the store carries the token across.
        push.reset();
        PushClient::Settings settings{serviceUrl, 25, 5};
        settings.deviceStore = store.get();
        push = std::make_unique<PushClient>(http, settings);
        // The list is kept from one start to the next, so it shows what listeners were told over
        // all starts of a test.
        push->addTokenListener([this](const std::string& token) { tokens.push_back(token); });
        push->subscribe("BZY_ANDROID", {});
        for (int i = 0; i < 5; ++i)
            runtime.frame(1.0 / 60.0);
    }

    // Reads the store directly, not through the client. A failed read and a missing token both
    // come back as no value.
    std::optional<std::string> kept() const
    {
        auto secret = store->get("push_device");
        return secret ? *secret : std::nullopt;
    }

    // The values stay optional so that a registration without a token differs from one that sends
    // an empty token.
    std::vector<std::optional<std::string>> registeredWith()
    {
        std::vector<std::optional<std::string>> sent;
        for (const auto& request : backend.requestsTo("/push/register"))
            sent.push_back(request.field("token"));
        return sent;
    }

    std::vector<std::string> subscribedWith()
    {
        std::vector<std::string> sent;
        for (const auto& request : backend.requestsTo("/push/subscribe"))
            sent.push_back(request.field("token").value_or(""));
        return sent;
    }

    Runtime runtime;
    ScriptedHttpBackend backend;
    HttpClient http{backend};
    std::string folder;
    std::unique_ptr<SecureCredentialStore> store;
    std::unique_ptr<PushClient> push;
    std::vector<std::string> tokens;
};

TEST_F(KeptDeviceTokenTest, TheTokenIsKeptAndSentBackAtTheNextStartWhichKeepsTheDevice)
{
    backend.on("/push/register").reply(R"({"token":"device-1"})");
    start();
    EXPECT_EQ(kept(), "device-1");

    // Forgets the first start's requests, so registeredWith() below lists the second start alone.
    backend.clearRequests();
    start();
    EXPECT_EQ(registeredWith(), (std::vector<std::optional<std::string>>{"device-1"}));
    // A listener is told the token at each start, even when it is the same one as before.
    EXPECT_EQ(tokens, (std::vector<std::string>{"device-1", "device-1"}));
    EXPECT_EQ(push->token(), "device-1");
    EXPECT_EQ(kept(), "device-1");
}

TEST_F(KeptDeviceTokenTest, ANewTokenFromTheServiceIsKeptAndTheTopicsGoWithIt)
{
    // The service forgot the kept token (an unknown one gets a new token).
    ASSERT_TRUE(store->set("push_device", "device-old").ok());
    backend.on("/push/register").reply(R"({"token":"device-2"})");
    start();

    EXPECT_EQ(registeredWith(), (std::vector<std::optional<std::string>>{"device-old"}));
    EXPECT_EQ(kept(), "device-2");
    EXPECT_EQ(tokens, std::vector<std::string>{"device-2"});
    // Nothing was subscribed with device-old: the topics wait for the service's answer and do not
    // go out with the kept token.
    EXPECT_EQ(subscribedWith(), std::vector<std::string>{"device-2"});
    EXPECT_EQ(push->subscribedTopics(), std::vector<std::string>{"BZY_ANDROID"});

    // Forgotten again while running: registered with the kept token, the
    // new one kept, the topics subscribed again for it.
    backend.on("/push/register").reply(R"({"token":"device-3"})");
    // A poll from the start above is still held. The new script has to be in place before
    // release() lets that poll end, so that the poll after it meets the 404.
    backend.on("/push/poll").reply(R"({"error":"UnknownDevice"})", 404).reply(noMessages).hold();
    backend.release("/push/poll");
    for (int i = 0; i < 8; ++i)
        runtime.frame(1.0 / 60.0);
    EXPECT_EQ(registeredWith().back(), "device-2");
    EXPECT_EQ(kept(), "device-3");
    EXPECT_EQ(subscribedWith(), (std::vector<std::string>{"device-2", "device-3"}));
}

TEST(PushClientToken, WithoutAStoreEachStartRegistersWithoutAToken)
{
    Runtime runtime;
    ScriptedHttpBackend backend;
    HttpClient http{backend};
    backend.on("/push/register").reply(R"({"token":"device-1"})");
    backend.on("/push/poll").reply(noMessages).hold();
    // Only the address is given, so no deviceStore is set and there is no token to send.
    PushClient push(http, {serviceUrl});
    push.addTokenListener([](const std::string&) {});
    runtime.frame(1.0 / 60.0);
    ASSERT_EQ(backend.requestsTo("/push/register").size(), 1u);
    EXPECT_FALSE(backend.requestsTo("/push/register")[0].field("token").has_value());
}

TEST(PushClientPermission, ThePhoneDecides)
{
    struct Case {
        const char* name;
        int sdkLevel;
        PermissionAnswer answer;
        bool expected;
        int prompts;
    };
    // Android asks for the notification permission from API level 33 on. In the last case the
    // phone would refuse if asked, so a granted result with no prompts shows that it was not
    // asked.
    const Case cases[] = {
        {"Android 13, allowed", 33, PermissionAnswer::Grant, true, 1},
        {"Android 13, refused", 33, PermissionAnswer::Deny, false, 1},
        {"Android 12 never asks", 32, PermissionAnswer::Deny, true, 0},
    };
    for (const Case& c : cases) {
        Runtime runtime;
        ScriptedHttpBackend backend;
        HttpClient http{backend};
        AndroidProfile phone(runtime);
        phone.setSdkLevel(c.sdkLevel);
        phone.setPermissionAnswer(c.answer);
        PushClient push(http, {serviceUrl}, &phone);
        std::optional<bool> granted;
        push.requestPermission([&](bool answer) { granted = answer; });
        // The answer must come in a later frame, so a caller can finish its own work before its
        // callback runs.
        EXPECT_FALSE(granted) << c.name << ": answered inside the call";
        runtime.frame(1.0 / 60.0);
        EXPECT_EQ(granted, c.expected) << c.name;
        EXPECT_EQ(phone.promptCount(), c.prompts) << c.name;
    }

    Runtime runtime;
    ScriptedHttpBackend backend;
    HttpClient http{backend};
    // Without a phone there is nobody to ask, and the permission counts as granted.
    PushClient withoutPhone(http, {serviceUrl});
    std::optional<bool> granted;
    withoutPhone.requestPermission([&](bool answer) { granted = answer; });
    runtime.frame(1.0 / 60.0);
    EXPECT_EQ(granted, true);
}

} // namespace
} // namespace platform
