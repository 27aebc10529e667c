/*
 * Drives the sign-up, sign-in and verification screens of a running app against a scripted account
 * service and checks what the user sees and what is sent. A test starts the app, fills fields,
 * clicks or calls the screen, and then steps frames, because dialogs and requests turn up in later
 * frames. Dialog history and call counts keep growing within a test, so several checks compare
 * with a count taken just before the action. Where an answer is held back, the test can look at
 * the screen while a request is still open.
 */
#include "tests/accounts/AccountsFixture.h"

#include "app/dinevoManager.h"
#include "app/dinevoPanel.h"
#include "config/layout/MainScreen.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

namespace brazzly::test {
namespace {

using AccountScreens = AccountsFixture;

struct Alert {
    std::string title;
    std::string message;
};

TEST_F(AccountScreens, SignUpChecksItsFieldsInOrderBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        std::string user;
        std::string address;
        std::string secret;
        Alert alert; // empty: the account service is asked
    };
    // The first row breaks all three rules at once, so its single alert shows that the name is
    // checked first. The two-byte row is 10 bytes long but only 5 characters: a length check that
    // counted bytes would let it through. "123456" sits exactly on the minimum of 6.
    const Case cases[] = {
        {"everything empty: the name first", "", "", "", {"Input Error", "Please enter your name"}},
        {"no e-mail", "Sam", "", "secret", {"Email Error", "Email can't be empty"}},
        {"five characters", "Sam", "a@b.c", "12345", {"Password Error", "Password needs to be at least 6 characters"}},
        {"five two-byte characters", "Sam", "a@b.c", "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
         {"Password Error", "Password needs to be at least 6 characters"}},
        {"six characters", "Sam", "six@example.org", "123456", {}},
        {"blanks only: for the service to judge", "Sam", "   ", "123456", {}},
    };
    startApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both counts are taken anew for each row, as earlier rows have already added dialogs and
        // calls.
        const std::size_t dialogsBefore = app.dialogHistory().size();
        const std::size_t sentBefore = accounts.callsTo("signUp");
        fillSignUp(c.user, c.address, c.secret, "", "");
        signUpButton().click();
        app.step(3);
        if (c.alert.title.empty()) {
            EXPECT_EQ(accounts.callsTo("signUp"), sentBefore + 1);
        } else {
            EXPECT_EQ(accounts.callsTo("signUp"), sentBefore);
            // Exactly one more dialog: the checks stop at the first failure instead of listing
            // every one. It also guarantees that back() below has something to return.
            ASSERT_EQ(app.dialogHistory().size(), dialogsBefore + 1);
            EXPECT_EQ(app.dialogHistory().back().title, c.alert.title);
            EXPECT_EQ(app.dialogHistory().back().message, c.alert.message);
            EXPECT_EQ(app.dialogHistory().back().buttons, std::vector<std::string>{"Ok"});
            // A refused sign-up must leave the button usable, and the next row clicks it again.
            EXPECT_TRUE(signUpButton().interactableFlag());
        }
        // Gives an accepted sign-up time to finish, so that its late dialogs don't fall into the
        // next row's counts.
        app.step(60);
    }
    // The blanks went to the service, which refused them as badly formatted.
    EXPECT_EQ(messagesOf("SIGN IN ERROR").back(), "The email address is badly formatted.");
}

TEST_F(AccountScreens, SignUpPassesPostCodeAndPhoneNumberUntrimmedOrEmpty)
{
    startApp();
    // The blanks around the name and phone number would show any trimming on the way to the
    // server; the post code stays empty.
    fillSignUp(" Sam ", email, password, "", " 01 23 ");
    signUpButton().click();
    ASSERT_TRUE(app.stepUntil([this] { return !app.backend().requestsTo("/addUser.php").empty(); }, 30));
    auto registration = app.backend().requestsTo("/addUser.php").at(0);
    EXPECT_EQ(registration.field("username"), " Sam ");
    EXPECT_EQ(registration.field("postcode"), "");
    EXPECT_EQ(registration.field("phonenumber"), " 01 23 ");
    EXPECT_EQ(registration.field("measuring"), "1");
    EXPECT_EQ(cloud().measuring, 1);
}

TEST_F(AccountScreens, SignInChecksItsFieldsAndKeepsTheButtonOffWhileItWaits)
{
    struct Case {
        const char* name;
        std::string address;
        std::string secret;
        Alert alert;
    };
    // The second row fails both checks, and the alert it expects fixes the order: e-mail before
    // password.
    const Case cases[] = {
        {"no e-mail", "", "secret", {"Email Error", "Email can't be empty"}},
        {"no e-mail and no password", "", "", {"Email Error", "Email can't be empty"}},
        {"short password", "a@b.c", "12345", {"Password Error", "Password needs to be at least 6 characters"}},
    };
    startApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillSignIn(c.address, c.secret);
        signInButton().click();
        app.step(2);
        ASSERT_FALSE(app.dialogHistory().empty());
        EXPECT_EQ(app.dialogHistory().back().title, c.alert.title);
        EXPECT_EQ(app.dialogHistory().back().message, c.alert.message);
        EXPECT_TRUE(signInButton().interactableFlag());
    }
    EXPECT_EQ(accounts.callsTo("signIn"), 0u);

    // Accepted input: the button stays off until the service answers.
    app.backend().on("/auth/signIn").reply(R"({"error":{"code":"UserNotFound"}})", 400).hold();
    // Passes both local checks, the password with exactly 6 characters, so the request goes out
    // and stays open.
    fillSignIn(email, "123456");
    signInButton().click();
    app.step(5);
    EXPECT_FALSE(signInButton().interactableFlag());
    app.backend().release("/auth/signIn");
    app.step(3);
    // A refusal by the service has to free the button as well, or the user could not try again.
    EXPECT_TRUE(signInButton().interactableFlag());
    EXPECT_EQ(messagesOf("SIGN IN ERROR").back(), "User not found.");
}

TEST_F(AccountScreens, ForgotPasswordNeedsTheSignInAddress)
{
    startApp();
    fillSignIn("", "");
    screens().ForgotPassword();
    app.step(2);
    EXPECT_EQ(messagesOf("Input Error"), std::vector<std::string>{"Please enter the email address you signed up with."});
    EXPECT_EQ(accounts.callsTo("sendPasswordReset"), 0u);

    accounts.addAccount(email, password);
    fillSignIn(email, "");
    // The second sign-in button is the one for the reset. Clicking it, after the direct call
    // above, also covers its wiring. The password field is empty, as a reset needs only the
    // address.
    screens()._signInBTNs.at(1)->click();
    ASSERT_TRUE(app.stepUntil([this] { return countDialogs("Password Reset") == 1; }, 30));
    EXPECT_EQ(accounts.resetMails, std::vector<std::string>{email});
}

TEST_F(AccountScreens, ShowingTheVerificationScreenAgainOnlyRestartsThePoll)
{
    startApp();
    signUpThroughTheScreen();
    cloud().justsignedup = false;
    // Hold the checks, so only the poll decides when they are asked for.
    app.backend().on("/auth/getUser").reply("{}").hold();
    screens().ShowVerify(email);
    // Taken after the first call, so that a second entry for the same screen would show up as a
    // difference.
    const auto history = app.historyIds();
    app.step();
    EXPECT_EQ(app.backend().heldCount("/auth/getUser"), 1u);

    stepSeconds(3);
    screens().ShowVerify("other@example.org");
    // The second call's address is ignored while the screen is up; the text keeps the first one.
    EXPECT_EQ(screens()._verifyTXT->text(), "Waiting for email verification for\nsam@example.org");
    EXPECT_EQ(app.historyIds(), history);
    // The poll started again: nothing at 4 s from the first call, one at 4 s from the second.
    stepSeconds(2);
    // This is 5 s after the first call and 2 s after the second. A poll still running from the
    // first call would have asked again at 4 s and made this 2.
    EXPECT_EQ(app.backend().heldCount("/auth/getUser"), 1u);
    // Now 4.2 s after the second call, just past the 4-second interval.
    stepSeconds(2.2);
    EXPECT_EQ(app.backend().heldCount("/auth/getUser"), 2u);
}

TEST_F(AccountScreens, ComingBackToTheAppChecksOnlyWhileTheVerificationScreenIsUp)
{
    startApp();
    signUpThroughTheScreen();
    const std::size_t reloads = accounts.callsTo("getUser");
    app.loseFocus();
    app.regainFocus();
    app.step(3);
    EXPECT_EQ(accounts.callsTo("getUser"), reloads);

    screens().ShowVerify(email);
    // Lets the check made on showing the screen go out first, so that it is part of the count
    // below.
    app.step(10);
    const std::size_t shown = accounts.callsTo("getUser");
    app.loseFocus();
    app.step(3);
    EXPECT_EQ(accounts.callsTo("getUser"), shown);
    app.regainFocus();
    app.step(3);
    // Three frames are far shorter than the poll interval, so the one extra check comes from
    // regaining focus.
    EXPECT_EQ(accounts.callsTo("getUser"), shown + 1);
}

TEST_F(AccountScreens, BackVerifyTakesOffOnlyTheFirstVerificationEntry)
{
    startApp();
    signUpThroughTheScreen();
    cloud().justsignedup = false;
    app.backend().on("/auth/getUser").reply("{}").hold();
    screens().ShowVerify(email);
    ASSERT_EQ(app.shownPanel(), 14);
    // Two entries for the same screen now end the history, so removing every match instead of one
    // would shorten it by 2.
    app.manager()._activePanelList.push_back(app.manager()._activePanelList.back());
    const std::size_t length = app.historyIds().size();

    screens().BackVerify();
    EXPECT_FALSE(screens()._verifyactive);
    EXPECT_FALSE(app.panel(14)._active);
    EXPECT_EQ(app.historyIds().size(), length - 1);
    // The poll went with it.
    const std::size_t held = app.backend().heldCount("/auth/getUser");
    // Longer than one 4-second interval, so a poll still running would have asked at least once.
    stepSeconds(6);
    EXPECT_EQ(app.backend().heldCount("/auth/getUser"), held);
}

TEST_F(AccountScreens, TheLayoutGivesEachScreenItsFieldsAndButtons)
{
    startApp();
    const MainScreen* screen = app.app().mainScreenObjects();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->accounts, &screens());
    // The sign-up panel is the account screens object itself, hence the cast to its panel base
    // before comparing; 13 and 14 are looked up as panels of their own.
    EXPECT_EQ(screen->panels.at(12), static_cast<dinevoPanel*>(&screens()));
    for (int id : {12, 13, 14})
        EXPECT_EQ(screen->panels.at(id)->_whichpanel, id);

    struct Field {
        const char* name;
        platform::ui::TextInput* input;
        int panel;
    };
    login& l = screens();
    const Field fields[] = {
        {"name", l._su_nameIF, 12},         {"post code", l._su_postcodeIF, 12}, {"phone", l._su_phonenumberIF, 12},
        {"sign-up e-mail", l._su_emailIF, 12}, {"sign-up password", l._su_passwordIF, 12},
        {"sign-in e-mail", l._si_emailIF, 13}, {"sign-in password", l._si_passwordIF, 13},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        ASSERT_NE(field.input, nullptr);
        EXPECT_TRUE(field.input->object()->isDescendantOf(*screen->panels.at(field.panel)->object()));
        EXPECT_GT(field.input->characterLimit(), 0);
    }
    EXPECT_EQ(l._su_passwordIF->contentType(), platform::ui::ContentType::Password);
    EXPECT_EQ(l._si_passwordIF->contentType(), platform::ui::ContentType::Password);
    // The sizes are asserted first because the lines below index into both lists.
    ASSERT_EQ(l._signInBTNs.size(), 2u);
    ASSERT_EQ(l._signUpBTNs.size(), 1u);
    EXPECT_TRUE(l._signUpBTNs[0]->object()->isDescendantOf(*screen->panels.at(12)->object()));
    EXPECT_TRUE(l._signInBTNs[1]->object()->isDescendantOf(*screen->panels.at(13)->object()));
    ASSERT_NE(l._verifyTXT, nullptr);
    EXPECT_TRUE(l._verifyTXT->object()->isDescendantOf(*screen->panels.at(14)->object()));
    EXPECT_NE(screen->panels.at(0)->object()->find("Body/Content/DeleteAccount"), nullptr);
}

} // namespace
} // namespace brazzly::test
