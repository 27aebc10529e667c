// Push notifications on the whole app: when the app asks for the
// notification permission, how push messaging starts, which topics the
// signed-in user's device subscribes to, and what a received message shows
// or opens. The account service and the push service are scripted.

#include "tests/accounts/AccountsFixture.h"

#include "api/dvDatabseManager.h"
#include "app/bzyPanel.h"
#include "messaging/PushNotificator.h"
#include "platform/android/AndroidProfile.h"
#include "platform/dialogs/DialogService.h"
#include "platform/image/PictureCodec.h"
#include "platform/prefs/PreferencesStore.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace brazzly::test {
namespace {

using nlohmann::json;

// The scripted push service; both the fixture and the separate harnesses of the phone cases point
// the app here, and the scripts below answer by path.
const char* const pushUrl = "http://127.0.0.1:8080/push";
// The title of the app's own question. Tests count dialogs by it, so it must match the app's text
// exactly; the system's prompt, next, is counted separately.
const char* const question = "NEED MORE BBQ IN YOUR LIFE?";
const char* const systemPrompt = "Allow Brazzly to send you notifications?";
const char* const hello = "Hello from Brazzly";
const char* const pictureAddress = "http://127.0.0.1:8080/media/recipes/12/ribs.png";
// A poll answer that carries no message. It lets a poll finish with nothing to show before the
// next one is held.
const std::string noMessages = R"({"messages":[]})";

// Encodes a small plain picture with the app's own codec, so the recipe's image address answers
// with a PNG that really decodes.
std::vector<std::uint8_t> pngBytes()
{
    platform::Image image;
    image.width = 8;
    image.height = 6;
    image.rgba.assign(image.byteSize(), 180);
    return platform::PictureCodec::encodePng(image).value();
}

// The name is pasted into the JSON text unescaped, so it must hold no quote or backslash. The
// image address is the one the fixture scripts with pngBytes().
std::string recipeAnswer(const std::string& name)
{
    return R"({"id":12,"name":")" + name + R"(","synopsis":"Slow.","image":")" + pictureAddress +
           R"(","thumbnail":"t.jpg","video":"","blogurl":"","prep_time":10,"cook_time":60,"total_time":70,)"
           R"("serves":"4","desc":"Smoke.","items":[{"heading":"","item":5,"value":2,"valueDisplay":"","type":"",)"
           R"("ignore":"","optional":"","name":"egg","plural":"eggs","ingorder":0,"showname":" egg","showplural":" eggs"}]})";
}

// One message as the push service sends it.
json message(int id, const std::optional<std::string>& body, const std::vector<std::pair<std::string, std::string>>& data)
{
    // Starting as an array matters twice: a message with no data carries [] and not null, and
    // push_back adds each key and value as one object. The pairs keep their order.
    json entries = json::array();
    for (const auto& [key, value] : data)
        entries.push_back({{"key", key}, {"value", value}});
    json entry = {{"id", id}, {"topic", "BZY_ANDROID"}, {"data", entries}};
    // Without a body the "notification" key is left out altogether, which is how the tests make a
    // message that has data but no text.
    if (body)
        entry["notification"] = {{"title", "Brazzly"}, {"body", *body}};
    return entry;
}

// Scripts the push service and the recipe pages before the app starts. A test then starts the app,
// lets messages in with receive(), presses buttons with answer(), and judges the result by the
// recorded requests and the dialog history.
class PushNotifications : public AccountsFixture {
protected:
    PushNotifications()
    {
        app.settings().pushServiceUrl = pushUrl;
        // The rating question of every few recipes would stand in front.
        app.setPreference("brazzly_ratedapp", 1);
        // These addresses decide who gets test topics beside the common one; PushTopics checks
        // each of them and one address that is not listed.
        app.settings().pushTestAccounts = {"first@test.example", "second@test.example", "third@test.example"};
        // The token returned here must come back in later requests: "device-1" is expected in the
        // subscription and in the registration after a restart.
        app.backend().on("/push/register").reply(R"({"token":"device-1"})");
        // The first poll gets an empty answer and the next one is held open, so no message arrives
        // until receive() releases it.
        app.backend().on("/push/poll").reply(noMessages).hold();
        // The answer repeats the topic that was asked for, so one script serves every
        // subscription.
        app.backend().on("/push/subscribe").replyWith([](const platform::RecordedHttpRequest& request) {
            return platform::ScriptedAnswer::text(json{{"topic", request.field("topic").value_or("")}}.dump());
        });
        app.backend().on("/getRecipeCategories.php").reply(R"({"categories":[{"id":5,"category":"Beef"}]})");
        app.backend().on("/getCategories.php").reply(R"({"categories":[{"id":7,"category":"Meat"}]})");
        app.backend().on("/getItemsCategories.php").reply("7 ");
        // The server knows one recipe. For any other name it answers with id 0 and an empty name,
        // which the app reports as not found.
        app.backend().on("/getRecipeDetails.php").replyWith([](const platform::RecordedHttpRequest& request) {
            std::string name = request.field("name").value_or("");
            return platform::ScriptedAnswer::text(name == "Sticky Pork Ribs" ? recipeAnswer(name)
                                                                             : R"({"id":0,"name":""})");
        });
        app.backend().on(pictureAddress).replyBytes(pngBytes());
    }

    // Starts the app signed in as `address`, on an Android phone of that level.
    void startSignedIn(const std::string& address = email, int sdkLevel = 33,
                       platform::PermissionState permission = platform::PermissionState::NotAsked)
    {
        accounts.addAccount(address, password, true);
        app.backend().on("/getUser.php").reply(serverRecord(1, "202401021530"));
        app.start([&] {
            app.app().android().setSdkLevel(sdkLevel);
            // NotAsked, the default, is not set at all, so the phone keeps the state it starts
            // with.
            if (permission != platform::PermissionState::NotAsked)
                app.app().android().setPermissionState(platform::AndroidProfile::postNotifications, permission);
        });
        // Signing in has to wait for the cloud part of the app to be ready. The instance is tested
        // first because it may not exist yet while the app starts.
        ASSERT_TRUE(app.stepUntil([this] { return cloudManager::instance && cloud().cloudInitialized; }, 30));
        signInThroughTheScreen(address, password);
        app.step(5);
    }

    PushNotificator& notificator() { return *PushNotificator::instance; }
    platform::DialogService& dialogs() { return app.app().dialogs(); }
    // The fallback of -99 tells a key that was never written from a stored 0, which for this
    // counter means push messaging is on.
    int counter() { return app.preferences().getInt("dv_loadedrecipe", -99); }
    int deniedKey() { return app.preferences().getInt("BZY_NotificationPermissionDenied", -99); }

    // Presses a button on the front dialog, then steps the app so that it can act on the answer.
    // An earlier dialog still open would receive the press instead, so tests answer dialogs in the
    // order they come.
    void answer(const std::string& button)
    {
        ASSERT_TRUE(dialogs().front()) << "no dialog to answer with " << button;
        // The failure text can read the front dialog's title because the check above has made sure
        // there is one.
        ASSERT_TRUE(dialogs().answer(button)) << button << " not on " << dialogs().front()->title;
        app.step(3);
    }

    // Lists the topics in the order they were requested. Repeats stay in, so comparing the whole
    // list also shows a double subscription, and a request without a topic appears as an empty
    // string.
    std::vector<std::string> subscribedTopics()
    {
        std::vector<std::string> topics;
        for (const auto& request : app.backend().requestsTo("/push/subscribe"))
            topics.push_back(request.field("topic").value_or(""));
        return topics;
    }

    // The push service answers the waiting poll with these messages.
    void receive(const std::vector<json>& messages)
    {
        // The script is laid down before the release, so the held poll finds the messages. An
        // empty answer and a new hold follow, which leaves a poll waiting for the next receive().
        app.backend().on("/push/poll").reply(json{{"messages", messages}}.dump()).reply(noMessages).hold();
        app.backend().release("/push/poll");
        app.step(4);
    }

    // Names the recipes requested from the server, in order. Tests use an empty list as proof that
    // a message opened nothing.
    std::vector<std::string> recipesAskedFor()
    {
        std::vector<std::string> names;
        for (const auto& request : app.backend().requestsTo("/getRecipeDetails.php"))
            names.push_back(request.field("name").value_or(""));
        return names;
    }

    // Push messaging on, as an earlier run left it, with the permission
    // the phone remembers from then.
    void startWithPushActive(const std::string& address = email)
    {
        // A counter of 0 is what the app stores once the permission is allowed, so writing it
        // beforehand stands for an earlier activation.
        app.setPreference("dv_loadedrecipe", 0);
        startSignedIn(address, 33, platform::PermissionState::Granted);
        // Returns at the first subscription, which needs both a registered device and a signed-in
        // user. An account with several topics may still have some to come, so its test steps
        // further.
        ASSERT_TRUE(app.stepUntil([this] { return !app.backend().requestsTo("/push/subscribe").empty(); }, 120));
    }
};

// The counter goes through two states here: it reads 1 while the question is open, and 0 after
// "Allow". Only then may the device register and subscribe.
TEST_F(PushNotifications, TheQuestionComesAtTheSeventhRecipeAndOkThenAllowStartsPushMessaging)
{
    startSignedIn();
    // Signing in may have shown dialogs of its own, so the later count is taken relative to this
    // one.
    const std::size_t before = app.dialogHistory().size();
    for (int recipe = 1; recipe <= 7; ++recipe) {
        SCOPED_TRACE("recipe " + std::to_string(recipe));
        // The same recipe is loaded each time, so what counts is the number of loads and not the
        // number of different recipes.
        app.client().startSequence(app.client().getRecipeDetails("Sticky Pork Ribs", true, ""));
        ASSERT_TRUE(app.stepUntil([&] { return recipesAskedFor().size() == static_cast<std::size_t>(recipe); }, 30));
        app.step(10);
        // Checked in every round, so a question that comes too early, say at recipe 6, fails under
        // that recipe's trace.
        EXPECT_EQ(countDialogs(question), recipe == 7 ? 1u : 0u);
    }
    ASSERT_EQ(app.dialogHistory().size(), before + 1);
    const platform::Dialog& asked = app.dialogHistory().back();
    EXPECT_EQ(asked.message,
              "Stay in the loop to receive alerts when new recipes are added, new cooking tools are created & special "
              "offers are available. Allow push notifications to enhance your overall experience with us. If you "
              "change your mind, you can disable notifications at any time.");
    EXPECT_EQ(asked.buttons, (std::vector<std::string>{"OK", "Not Now"}));
    EXPECT_EQ(counter(), 1);
    // The question alone must not register the device; that waits for the user's answers.
    EXPECT_TRUE(app.backend().requestsTo("/push/register").empty());

    answer("OK");
    // "OK" on the app's question does not yet grant anything. It makes the app request the Android
    // permission, and the system's prompt is then the next dialog to answer.
    EXPECT_EQ(app.app().android().calls().back(), "requestPermission android.permission.POST_NOTIFICATIONS");
    EXPECT_EQ(countDialogs(systemPrompt), 1u);
    answer("Allow");
    EXPECT_EQ(counter(), 0);
    ASSERT_TRUE(app.stepUntil([this] { return !subscribedTopics().empty(); }, 120));
    EXPECT_EQ(app.backend().requestsTo("/push/register").size(), 1u);
    EXPECT_EQ(subscribedTopics(), std::vector<std::string>{"BZY_ANDROID"});
    // The token handed out at registration has to travel on to the subscription.
    EXPECT_EQ(app.backend().requestsTo("/push/subscribe").front().field("token"), "device-1");
}

// Runs the decision for each phone state in an app of its own and compares the questions, the
// stored keys and the registration.
TEST_F(PushNotifications, ThePermissionDecisionDependsOnThePhone)
{
    // In the two "after" fields -99 means the key is absent. A counterAfter of 0 also marks the
    // cases in which push messaging must start.
    struct Case {
        const char* what;
        int sdkLevel;
        platform::PermissionState permission;
        int deniedBefore;
        std::vector<std::string> answers; // buttons pressed, in order
        std::size_t questions;
        int counterAfter;
        int deniedAfter;
    };
    // Each case begins with the counter at 3. Activation turns it into 0, while a refusal or "Not
    // Now" leaves the 3. Only refusing the system permission writes the denied key; "Not Now"
    // leaves it absent, so that case expects -99.
    const Case cases[] = {
        {"Android 12 activates with no question", 32, platform::PermissionState::NotAsked, 0, {}, 0, 0, -99},
        {"Android 13 with the permission granted activates silently", 33, platform::PermissionState::Granted, 0, {}, 0,
         0, -99},
        {"a refusal earlier means no question", 33, platform::PermissionState::NotAsked, 1, {}, 0, 3, 1},
        {"Not Now leaves everything as it was", 33, platform::PermissionState::NotAsked, 0, {"Not Now"}, 1, 3, -99},
        {"refusing the system permission is remembered", 33, platform::PermissionState::NotAsked, 0,
         {"OK", "Don't allow"}, 1, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew in each round, so no preference, dialog or request carries over from the case
        // before.
        AppHarness harness;
        ScriptedAccountService service(harness.backend());
        harness.settings().accountServiceUrl = ScriptedAccountService::serviceUrl;
        harness.settings().pushServiceUrl = pushUrl;
        harness.backend().on("/push/register").reply(R"({"token":"device-1"})");
        harness.backend().on("/push/poll").reply(noMessages).hold();
        harness.markOnboardingSeen();
        harness.setPreference("dv_loadedrecipe", 3);
        // Stored only when the case asks for it; writing a 0 would make the key exist and break
        // the cases that expect -99.
        if (c.deniedBefore)
            harness.setPreference("BZY_NotificationPermissionDenied", c.deniedBefore);
        harness.start([&] {
            harness.app().android().setSdkLevel(c.sdkLevel);
            harness.app().android().setPermissionState(platform::AndroidProfile::postNotifications, c.permission);
        });
        harness.step(3);

        // Called directly, so the decision is tested without loading recipes until the counter
        // brings the question.
        PushNotificator::instance->notificationSetup();
        harness.step(2);
        for (const std::string& button : c.answers) {
            // Goes to this round's harness, since the fixture's answer() acts on the fixture's own
            // app.
            ASSERT_TRUE(harness.app().dialogs().answer(button)) << button;
            harness.step(3);
        }
        auto titles = harness.dialogTitles();
        EXPECT_EQ(static_cast<std::size_t>(std::count(titles.begin(), titles.end(), question)), c.questions);
        EXPECT_EQ(harness.preferences().getInt("dv_loadedrecipe", -99), c.counterAfter);
        EXPECT_EQ(harness.preferences().getInt("BZY_NotificationPermissionDenied", -99), c.deniedAfter);
        const bool activated = c.counterAfter == 0;
        // For an activating case the wait ends at the first registration. For the others it has to
        // run its full 30 with no registration and return false.
        EXPECT_EQ(harness.stepUntil([&] { return !harness.backend().requestsTo("/push/register").empty(); }, 30),
                  activated);
        EXPECT_FALSE(harness.app().dialogs().hasPending());

        // Asking again (the FAQ page's entry) after a refusal shows nothing.
        if (c.deniedAfter == 1) {
            const std::size_t shown = harness.dialogHistory().size();
            PushNotificator::instance->notificationSetup();
            harness.step(2);
            EXPECT_EQ(harness.dialogHistory().size(), shown);
        }
    }
}

TEST_F(PushNotifications, AskNotificationsAsksOnlyWhilePushMessagingIsOff)
{
    startWithPushActive();
    const std::size_t shown = app.dialogHistory().size();
    // Taking the permission back to NotAsked removes the other reason for silence: with the
    // permission still granted, no question would come anyway.
    app.app().android().setPermissionState(platform::AndroidProfile::postNotifications,
                                           platform::PermissionState::NotAsked);
    notificator().AskNotifications();
    app.step(2);
    EXPECT_EQ(app.dialogHistory().size(), shown);
}

// The second run gets no help from the test: the stored counter and device token alone must bring
// messaging back, without a question.
TEST_F(PushNotifications, AnActivatedInstallationStartsMessagingAtEveryStart)
{
    startWithPushActive();
    EXPECT_EQ(countDialogs(question), 0u);
    EXPECT_EQ(subscribedTopics(), std::vector<std::string>{"BZY_ANDROID"});

    // Forgets the first run's requests, so the topics and the single registration below belong to
    // the restarted app.
    app.backend().clearRequests();
    app.restart();
    ASSERT_TRUE(app.stepUntil([this] { return !subscribedTopics().empty(); }, 180));
    EXPECT_EQ(subscribedTopics(), std::vector<std::string>{"BZY_ANDROID"});
    ASSERT_EQ(app.backend().requestsTo("/push/register").size(), 1u);
    EXPECT_EQ(app.backend().requestsTo("/push/register")[0].field("token"), "device-1")
        << "the kept device token asks the service to keep the device";
    EXPECT_EQ(countDialogs(question), 0u);
    EXPECT_EQ(counter(), 0);
}

// Registration and sign-in may finish in either order. Here the device registers first, and the
// topics must wait for the user and then follow without being lost or doubled.
TEST_F(PushNotifications, ASessionRenewedSlowlyAtStartStillSubscribesItsTopics)
{
    startWithPushActive("first@test.example");
    app.backend().clearRequests();
    // The kept session's renewal answers long after the device registered.
    accounts.delayAnswers("refresh", 3 * 60);
    app.restart();
    ASSERT_TRUE(app.stepUntil([this] { return !app.backend().requestsTo("/push/register").empty(); }, 120));
    // The wait of at most 120 and these 60 add up to no more than the 180 of the delay, so the
    // check falls before the session is renewed.
    app.step(60);
    EXPECT_TRUE(subscribedTopics().empty()) << "nobody is signed in yet";

    ASSERT_TRUE(app.stepUntil([this] { return subscribedTopics().size() == 3; }, 6 * 60));
    EXPECT_EQ(subscribedTopics(), (std::vector<std::string>{"BZY_ANDROID", "QuinbyOnly_Testing", "Quinby_Testing"}));
    // Extra time in which a second round of subscriptions would show up as more than three
    // requests.
    app.step(120);
    EXPECT_EQ(subscribedTopics().size(), 3u) << "once";
}

// The stored counter and the granted permission are both in place, so the account service being
// away is what holds registration back.
TEST_F(PushNotifications, PushMessagingStartsOnceTheServiceAnswersItsCheckAfterAFailedOne)
{
    app.markOnboardingSeen();
    app.setPreference("dv_loadedrecipe", 0);
    accounts.goAway();
    app.start([&] {
        app.app().android().setPermissionState(platform::AndroidProfile::postNotifications,
                                               platform::PermissionState::Granted);
    });
    app.step(3 * 60);
    EXPECT_TRUE(app.backend().requestsTo("/push/register").empty());

    accounts.comeBack();
    // Nothing but the service's return happens here: no restart and no call into the app. The long
    // limit leaves room for the app's own next check.
    EXPECT_TRUE(app.stepUntil([this] { return !app.backend().requestsTo("/push/register").empty(); }, 20 * 60));
}

TEST_F(PushNotifications, WithNobodySignedInNoTopicIsSubscribed)
{
    app.markOnboardingSeen();
    app.setPreference("dv_loadedrecipe", 0);
    app.start([&] {
        app.app().android().setPermissionState(platform::AndroidProfile::postNotifications,
                                               platform::PermissionState::Granted);
    });
    // Waiting for the registration first gives the empty topic list its meaning: the device is
    // ready, and only the user is missing.
    ASSERT_TRUE(app.stepUntil([this] { return !app.backend().requestsTo("/push/register").empty(); }, 60));
    app.step(60);
    EXPECT_TRUE(subscribedTopics().empty());
}

// One account and the topics expected for it, in the order of the requests.
struct TopicCase {
    const char* email;
    std::vector<std::string> topics;
};

class PushTopics : public PushNotifications, public testing::WithParamInterface<TopicCase> {};

TEST_P(PushTopics, TheTestAccountsGetTheirTestTopicsInOrder)
{
    startWithPushActive(GetParam().email);
    // startWithPushActive() returns at the first topic; this gives the remaining ones, or an
    // unwanted extra one, time to arrive.
    app.step(30);
    EXPECT_EQ(subscribedTopics(), GetParam().topics);
}

// The second address differs in letter case from the configured one and must still match. The last
// is not a test account and gets the common topic alone.
INSTANTIATE_TEST_SUITE_P(
    Accounts, PushTopics,
    testing::Values(TopicCase{"first@test.example", {"BZY_ANDROID", "QuinbyOnly_Testing", "Quinby_Testing"}},
                    TopicCase{"Second@Test.Example", {"BZY_ANDROID", "QuinbyOnly_Testing", "Quinby_Testing"}},
                    TopicCase{"third@test.example", {"BZY_ANDROID", "Quinby_Testing", "Ardel_Testing"}},
                    TopicCase{"sam@example.org", {"BZY_ANDROID"}}));

TEST_F(PushNotifications, TheFirstNotificationOfARunIsShownAndAsksBeforeOpeningItsRecipe)
{
    // Messages reach only a running app, so the system never showed this
    // one: it is shown like any other.
    startWithPushActive();
    const std::size_t shown = app.dialogHistory().size();
    // The blanks around the name are deliberate: the app has to trim them, as both the remembered
    // recipe and the request below carry the bare name.
    receive({message(1, "Ribs are back", {{"recipe", "  Sticky Pork Ribs "}})});
    ASSERT_EQ(app.dialogHistory().size(), shown + 1);
    EXPECT_EQ(app.dialogHistory().back().message, "Ribs are back");
    EXPECT_EQ(app.dialogHistory().back().buttons, (std::vector<std::string>{"Go to Recipe", "Close"}));
    // Leaves the dialog open for a while, to show that the recipe waits for the button and not
    // just for time to pass.
    app.step(10);
    EXPECT_TRUE(recipesAskedFor().empty()) << "nothing opens before the answer";
    EXPECT_EQ(cloud().notificationrecipe, "Sticky Pork Ribs");

    answer("Go to Recipe");
    ASSERT_TRUE(app.stepUntil([this] { return app.shownPanel() == static_cast<int>(bzyPanel::recipeDetails); }, 60));
    EXPECT_EQ(recipesAskedFor(), std::vector<std::string>{"Sticky Pork Ribs"});
}

// With no text there is nothing to ask about, so the recipe page opens straight away and the
// number of dialogs stays the same.
TEST_F(PushNotifications, AMessageWithoutTextOpensItsRecipeAtOnce)
{
    startWithPushActive();
    const std::size_t shown = app.dialogHistory().size();
    receive({message(1, std::nullopt, {{"recipe", "Sticky Pork Ribs"}})});
    ASSERT_TRUE(app.stepUntil([this] { return app.shownPanel() == static_cast<int>(bzyPanel::recipeDetails); }, 60));
    EXPECT_EQ(recipesAskedFor(), std::vector<std::string>{"Sticky Pork Ribs"});
    EXPECT_EQ(app.dialogHistory().size(), shown);
}

TEST_F(PushNotifications, ALaterNotificationAsksBeforeOpeningItsRecipe)
{
    startWithPushActive();
    // Uses up the run's first notification. It must be answered here, or its dialog would still be
    // in front when the next one is to be pressed.
    receive({message(1, "first of the run", {})});
    answer("Ok");
    const std::size_t shown = app.dialogHistory().size();

    receive({message(2, "Try the ribs", {{"recipe", "Sticky Pork Ribs"}})});
    ASSERT_EQ(app.dialogHistory().size(), shown + 1);
    const platform::Dialog& asked = app.dialogHistory().back();
    EXPECT_EQ(asked.title, hello);
    EXPECT_EQ(asked.message, "Try the ribs");
    EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Go to Recipe", "Close"}));
    const int shownPanel = app.shownPanel();
    answer("Close");
    app.step(10);
    EXPECT_TRUE(recipesAskedFor().empty());
    EXPECT_EQ(app.shownPanel(), shownPanel) << "\"Close\" leaves the screen as it was";

    // Having closed the earlier dialog does not silence the recipe: a new message asks again, and
    // this time the request goes out once.
    receive({message(3, "Try the ribs again", {{"recipe", "Sticky Pork Ribs"}})});
    answer("Go to Recipe");
    ASSERT_TRUE(app.stepUntil([this] { return app.shownPanel() == static_cast<int>(bzyPanel::recipeDetails); }, 60));
    EXPECT_EQ(recipesAskedFor(), std::vector<std::string>{"Sticky Pork Ribs"});
}

TEST_F(PushNotifications, WhatAMessageWithoutARecipeShows)
{
    startWithPushActive();
    const std::size_t shown = app.dialogHistory().size();

    // All four arrive in one poll answer. Text without data gives one dialog, text with two
    // entries gives one for each entry, and the two without text give none: 1 + 2 + 0 + 0 = 3.
    receive({message(2, "Winter grilling tips", {}),
             message(3, "Two entries", {{"campaign", "winter"}, {"channel", "news"}}),
             message(4, std::nullopt, {{"campaign", "silent"}}),
             message(5, std::nullopt, {{"recipe", "   "}})});
    app.step(10);
    EXPECT_EQ(messagesOf(hello), (std::vector<std::string>{"Winter grilling tips", "Two entries", "Two entries"}));
    EXPECT_EQ(app.dialogHistory().size(), shown + 3);
    // With no recipe to go to, the dialog offers a single button.
    EXPECT_EQ(app.dialogHistory().back().buttons, std::vector<std::string>{"Ok"});
    EXPECT_TRUE(recipesAskedFor().empty()) << "a blank recipe opens nothing";
}

// The message has no text, so the app looks the recipe up at once. The scripted answer with id 0
// must end in an error dialog, and the recipe page must stay closed.
TEST_F(PushNotifications, ARecipeTheServerDoesNotKnowIsReportedNotFound)
{
    startWithPushActive();
    receive({message(1, std::nullopt, {{"recipe", "Mystery Stew"}})});
    ASSERT_TRUE(app.stepUntil([this] { return countDialogs("Error") == 1; }, 60));
    EXPECT_EQ(messagesOf("Error"), std::vector<std::string>{"Recipe Mystery Stew\nnot found."});
    EXPECT_NE(app.shownPanel(), static_cast<int>(bzyPanel::recipeDetails));
}

} // namespace
} // namespace brazzly::test
