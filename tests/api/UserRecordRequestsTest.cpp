/*
 * Sends the requests that add, read, delete and verify a user record to a scripted backend and
 * checks their forms and their effect on the account buttons. Replies are held, so the test can
 * look at the request, or at the buttons, while it is still running, and are released before the
 * next case begins. The table rows of a test share one started app, which is why each row finishes
 * its request before the next. The requests are sequences that the client both builds and runs.
 */
#include "tests/support/app/AppHarness.h"

#include "accounts/login.h"
#include "api/dvDatabseManager.h"
#include "config/layout/MainScreen.h"
#include "platform/ui/Button.h"
#include "platform/ui/SceneObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace brazzly {
namespace {

// Two adjacent literals that the compiler joins into one JSON object; the comma ending the first
// half separates "verified" from "verifieddate".
const char* const serverRecord =
    R"({"username":"Sam","postcode":"AB1 2CD","phonenumber":"0123","measuring":2,"verified":0,)"
    R"("verifieddate":"000000000000"})";

class UserRecordRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Start-up may send requests of its own, so the record is emptied once the app has settled
        // and the tests count just what they cause.
        app.markOnboardingSeen();
        app.start();
        app.step(2);
        app.backend().clearRequests();
    }

    // Every button of the account screens.
    std::vector<platform::ui::Button*> accountButtons()
    {
        const login& screens = *app.app().mainScreenObjects()->accounts;
        // A copy, so that appending the sign-up buttons leaves the screen's own list as it was.
        std::vector<platform::ui::Button*> buttons = screens._signInBTNs;
        buttons.insert(buttons.end(), screens._signUpBTNs.begin(), screens._signUpBTNs.end());
        return buttons;
    }

    AppHarness app;
};

TEST_F(UserRecordRequests, EachPostsItsWholeFormWithTheApiKey)
{
    using Fields = std::vector<platform::FormField>;
    const std::string key = AppHarness::apiKey;
    struct Case {
        const char* path;
        std::function<platform::Sequence(dvDatabseManager&)> request;
        Fields fields;
    };
    // The number 2 must arrive as the text "2". GetUser is given an email address too, yet its
    // expected form holds just the key and the user id.
    const Case cases[] = {
        {"/addUser.php",
         [](dvDatabseManager& c) { return c.RegisterUser("uid-7", "Sam", "sam@example.org", "AB1 2CD", "0123", 2, {}); },
         {{"key", key}, {"userid", "uid-7"}, {"username", "Sam"}, {"email", "sam@example.org"},
          {"postcode", "AB1 2CD"}, {"phonenumber", "0123"}, {"measuring", "2"}}},
        {"/getUser.php", [](dvDatabseManager& c) { return c.GetUser("uid-7", "sam@example.org", {}); },
         {{"key", key}, {"userid", "uid-7"}}},
        {"/deleteUser.php", [](dvDatabseManager& c) { return c.DeleteUser("uid-7", false); },
         {{"key", key}, {"userid", "uid-7"}}},
        {"/updateUserVerified.php",
         [](dvDatabseManager& c) { return c.UpdateUserVerfied("uid-7", "/updateUserVerified.php"); },
         {{"key", key}, {"userid", "uid-7"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        app.backend().on(c.path).reply("").hold();
        app.client().startSequence(c.request(app.client()));
        app.step();

        auto sent = app.backend().requestsTo(c.path);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method(), platform::HttpMethod::Post);
        EXPECT_EQ(sent[0].url(), std::string(AppHarness::baseUrl) + c.path);
        // Compares the whole list, so a missing field, an extra one or a changed order fails.
        EXPECT_EQ(sent[0].fields(), c.fields);
        app.backend().releaseAll();
        app.step(2);
    }
}

TEST_F(UserRecordRequests, TheButtonsStayOffWhileTheRequestRuns)
{
    struct Case {
        const char* path;
        const char* answer;
        std::function<platform::Sequence(dvDatabseManager&, std::vector<platform::ui::Button*>)> request;
    };
    const Case cases[] = {
        {"/addUser.php", "success",
         [](dvDatabseManager& c, std::vector<platform::ui::Button*> buttons) {
             return c.RegisterUser("uid-7", "Sam", "sam@example.org", "", "", 1, std::move(buttons));
         }},
        {"/getUser.php", serverRecord,
         [](dvDatabseManager& c, std::vector<platform::ui::Button*> buttons) {
             return c.GetUser("uid-7", "sam@example.org", std::move(buttons));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<platform::ui::Button*> buttons = accountButtons();
        // Guards the loops below: with an empty list they would pass without checking a single
        // button.
        ASSERT_EQ(buttons.size(), 3u);
        // Switched on beforehand, so the off state seen later must come from the request and not
        // from how the screen started.
        for (platform::ui::Button* button : buttons)
            button->setInteractable(true);
        app.backend().on(c.path).reply(c.answer).hold();

        app.client().startSequence(c.request(app.client(), buttons));
        app.step(2);
        ASSERT_EQ(app.backend().requestsTo(c.path).size(), 1u);
        for (platform::ui::Button* button : buttons)
            EXPECT_FALSE(button->interactableFlag()) << button->object()->name();

        // The answer ends the request, and the buttons must then come back without any further
        // call.
        app.backend().releaseAll();
        app.step(2);
        for (platform::ui::Button* button : buttons)
            EXPECT_TRUE(button->interactableFlag()) << button->object()->name();
        app.backend().clearRequests();
    }
}

} // namespace
} // namespace brazzly
