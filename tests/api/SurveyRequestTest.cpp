// The two survey requests of the server client: what they send, and what a
// save's answer shows.

#include "tests/support/app/AppHarness.h"

#include "api/dvDatabseManager.h"
#include "platform/dialogs/Dialog.h"
#include "platform/ui/Button.h"
#include "platform/ui/SceneObject.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

const std::string key = AppHarness::apiKey;

// There is no SetUp, because the tests differ in whether a user is signed in. Each test therefore
// calls start() before it uses the client.
class SurveyRequests : public ::testing::Test {
protected:
    // The user has to be seeded before the app starts. Requests sent during start-up are dropped,
    // so index 0 is the test's own first request.
    void start(bool withUser)
    {
        app.markOnboardingSeen();
        if (withUser)
            app.seedUser(bz_user{"uid-7", "Sam", "sam@example.org", "", "", 1, 1, "202401021530"});
        app.start();
        app.step(2);
        app.backend().clearRequests();
    }

    // Takes over the sequence and steps the app until the client has none running. It would not
    // return in time for a held answer, so the test of the buttons starts its request itself.
    void run(platform::Sequence request)
    {
        app.client().startSequence(std::move(request));
        ASSERT_TRUE(app.stepUntil([&] { return app.client().runningSequenceCount() == 0; }, 30));
    }

    AppHarness app;
};

TEST_F(SurveyRequests, GetSurveySendsTheKeyAndTheLocalUser)
{
    start(true);
    app.backend().on("/getSurvey.php").reply("");
    run(app.client().GetSurvey());

    auto sent = app.backend().requestsTo("/getSurvey.php");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].formText(), "key=" + key + "&userid=uid-7");
    // An empty answer to this request passes silently, whereas the same answer to a save brings up
    // a dialog.
    EXPECT_TRUE(app.dialogHistory().empty());
}

TEST_F(SurveyRequests, WithNobodySignedInTheUserIdIsEmpty)
{
    start(false);
    app.backend().on("/getSurvey.php").reply("");
    app.backend().on("/editSurvey.php").reply("failed: no userid");
    run(app.client().GetSurvey());
    run(app.client().SaveSurvey("", 0, 0, 0, 0, 0, {}));

    EXPECT_EQ(app.backend().requestsTo("/getSurvey.php").at(0).field("userid"), "");
    EXPECT_EQ(app.backend().requestsTo("/editSurvey.php").at(0).field("userid"), "");
}

TEST_F(SurveyRequests, SaveSendsEveryFieldInOrderWithTheRatingsAsDecimals)
{
    start(true);
    app.backend().on("/editSurvey.php").reply("success");
    // The comment holds a space, an ampersand and an equals sign, which would break the form apart
    // if sent unencoded. The five ratings all differ, so two swapped fields would show.
    run(app.client().SaveSurvey("Hot & smoky=yes", 5, 0, 3, 1, 2, {}));
    run(app.client().SaveSurvey("", 0, 0, 0, 0, 0, {}));

    auto sent = app.backend().requestsTo("/editSurvey.php");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].formText(), "key=" + key +
                                      "&userid=uid-7&comment=Hot+%26+smoky%3Dyes&recipes=5&shoppinglist=0"
                                      "&easeofuse=3&layout=1&price=2");
    // Untouched stars are sent as ratings of 0, all five of them.
    EXPECT_EQ(sent[1].formText(),
              "key=" + key + "&userid=uid-7&comment=&recipes=0&shoppinglist=0&easeofuse=0&layout=0&price=0");
}

TEST_F(SurveyRequests, OnlyAnAnswerSayingSuccessThanksTheUser)
{
    start(true);
    // The answer is a function because some cases script a reply and others a failed connection.
    // It is applied to the route just before the save it belongs to.
    struct Case {
        const char* what;
        std::function<void(platform::ScriptedRoute&)> answer;
        bool online;
        std::string title;
    };
    // The word may stand anywhere in the answer, but the request must have succeeded too:
    // "success" with status 500 is still a failure. With no connection, the title depends on
    // whether the device is online.
    const Case cases[] = {
        {"success", [](auto& r) { r.reply("success"); }, true, "Thanks"},
        {"success among other words", [](auto& r) { r.reply("saved: success\n"); }, true, "Thanks"},
        {"another answer", [](auto& r) { r.reply("failed"); }, true, "Survey"},
        {"an empty answer", [](auto& r) { r.reply(""); }, true, "Survey"},
        {"an HTTP error saying success", [](auto& r) { r.reply("success", 500); }, true, "Survey"},
        {"no connection", [](auto& r) { r.failConnection(); }, true, "Survey"},
        {"no connection, offline", [](auto& r) { r.failConnection(); }, false, "No Internet Connection"},
    };
    for (const Case& c : cases) {
        // Set for each case, so none depends on the state the one before it left.
        app.setOnline(c.online);
        c.answer(app.backend().on("/editSurvey.php"));
        std::size_t before = app.dialogHistory().size();
        run(app.client().SaveSurvey("x", 1, 1, 1, 1, 1, {}));
        app.step(2);
        // Each save adds exactly one dialog. The checks after the loop rely on this, since they
        // find a case's dialog by its position.
        ASSERT_EQ(app.dialogHistory().size(), before + 1) << c.what;
        EXPECT_EQ(app.dialogHistory().back().title, c.title) << c.what;
    }
    const platform::Dialog& thanks = app.dialogHistory().front();
    EXPECT_EQ(thanks.message, "Thanks for taking the time to let us know your thoughts.\n\nWe hope we see you again soon.");
    EXPECT_EQ(thanks.buttons, std::vector<std::string>{"Ok"});
    // Index 2 is the third case, the answer "failed", which was received while online.
    EXPECT_EQ(app.dialogHistory()[2].message,
              "Oops!  It appears that our database is sleeping on the job. Please try again.");
}

TEST_F(SurveyRequests, TheButtonsComeBackWhateverTheOutcome)
{
    start(true);
    platform::ui::SceneObject& holder = app.client().object()->createChild("TestButtons");
    auto& first = holder.createChild("A").addComponent<platform::ui::Button>();
    auto& second = holder.createChild("B").addComponent<platform::ui::Button>();
    for (bool succeeds : {true, false}) {
        // Holding the answer keeps the save under way, so the buttons can be seen disabled before
        // it is released.
        app.backend().on("/editSurvey.php").reply(succeeds ? "success" : "nope").hold();
        // The save gets pointers to the buttons, so they must exist until it ends. Here they
        // belong to a child of the client's own object.
        app.client().startSequence(app.client().SaveSurvey("", 0, 0, 0, 0, 0, {&first, &second}));
        app.step(2);
        EXPECT_FALSE(first.interactableFlag());
        EXPECT_FALSE(second.interactableFlag());
        app.backend().releaseAll();
        ASSERT_TRUE(app.stepUntil([&] { return app.client().runningSequenceCount() == 0; }, 30));
        // Checked after a refused save as well, since otherwise the user could not press the
        // button to try again.
        EXPECT_TRUE(first.interactableFlag()) << succeeds;
        EXPECT_TRUE(second.interactableFlag()) << succeeds;
    }
}

} // namespace
} // namespace brazzly
