// The account session across restarts of the whole app, against the
// scripted account service: the client renews the session it kept, and the
// verification screen, reload and deletion act on that restored user.

#include "tests/accounts/AccountsFixture.h"

#include "platform/auth/AuthClient.h"
#include "platform/files/Files.h"
#include "store/dvLocalDatabase.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace brazzly::test {
namespace {

class AccountSession : public AccountsFixture {
protected:
    platform::AuthClient& client() { return *app.app().auth(); }
    std::string sessionFile() const { return platform::joinPath(app.dataFolder(), "secure/account_session"); }

    std::string fileText(const std::string& path) const
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    int localVerified()
    {
        auto rows = app.userRows();
        return rows.size() == 1 ? rows.front().verified : -1;
    }
};

TEST_F(AccountSession, AnUnverifiedUserWhoRestartsKeepsWaitingForTheLinkAndThenGetsIn)
{
    struct Case {
        const char* what;
        // How late the answers come: the renewal before or after the
        // dependency check has let cloudManager listen; the dependency
        // check before or after the first login check.
        int renewalDelayFrames;
        int healthDelayFrames;
    };
    for (const Case c : {Case{"renewed before start-up ends", 0, 0}, Case{"renewed after start-up ends", 30, 0},
                         Case{"the dependency check answers after the login check", 0, 20},
                         Case{"the login check waits through the dependency check for the renewal", 40, 20}}) {
        SCOPED_TRACE(c.what);
        if (app.isRunning()) {
            app.stop();
            accounts.reset();
            std::filesystem::remove(app.databasePath());
            std::filesystem::remove(app.preferencesPath());
            app.markOnboardingSeen();
            accounts.delayAnswers("refresh", 0);
            accounts.delayAnswers("health", 0);
        }
        startApp();
        signUpThroughTheScreen();
        ASSERT_TRUE(platform::fileExists(sessionFile()));
        EXPECT_EQ(fileText(sessionFile()).find(password), std::string::npos);

        accounts.delayAnswers("refresh", c.renewalDelayFrames);
        accounts.delayAnswers("health", c.healthDelayFrames);
        app.restart();
        if (c.healthDelayFrames > 0) {
            EXPECT_TRUE(screens()._verifyactive) << "the login check ran before the service was known";
        }
        ASSERT_TRUE(app.stepUntil([this] { return cloud().cloudInitialized; }, 60));
        if (c.renewalDelayFrames > 0) {
            EXPECT_FALSE(client().currentUser().has_value()) << "the renewal is still on its way";
        }
        ASSERT_TRUE(app.stepUntil([this] { return accounts.callsTo("getUser") >= 1; }, 120));
        app.step(3);

        // The verification screen asked with the restored session.
        EXPECT_EQ(countDialogs("Session Expired"), 0u);
        EXPECT_EQ(app.shownPanel(), 14);
        EXPECT_TRUE(screens()._verifyactive);
        ASSERT_TRUE(client().currentUser().has_value());
        EXPECT_EQ(client().currentUser()->email, email);
        EXPECT_FALSE(cloud().IsEmailVerified());
        EXPECT_EQ(cloud().displayName, "Sam") << "the state listener saw the restored user";
        EXPECT_EQ(cloud().userid, client().currentUser()->userId);

        // It keeps asking about every 4 seconds, with the restored session.
        const std::size_t asked = accounts.callsTo("getUser");
        stepSeconds(4.5);
        EXPECT_GT(accounts.callsTo("getUser"), asked);
        EXPECT_EQ(countDialogs("Session Expired"), 0u);

        // The link in the mail is followed; the next check lets the user in.
        accounts.verify(email);
        ASSERT_TRUE(app.stepUntil([this] { return localVerified() == 1; }, 6 * 60));
        ASSERT_TRUE(app.stepUntil([this] { return app.shownPanel() == 1; }, 60));
        EXPECT_FALSE(screens()._verifyactive);
        EXPECT_TRUE(cloud().IsEmailVerified());
        EXPECT_EQ(countDialogs("Session Expired"), 0u);
        EXPECT_EQ(countDialogs("SIGN IN ERROR"), 0u);
    }
}

TEST_F(AccountSession, ASessionTheServiceEndedMeansSigningInAgainAfterTheRestart)
{
    startApp();
    signUpThroughTheScreen();
    // A password reset from another device ends every session.
    accounts.endSessions(email);

    app.restart();
    ASSERT_TRUE(app.stepUntil([this] { return countDialogs("Session Expired") == 1; }, 60));

    EXPECT_EQ(messagesOf("Session Expired"),
              std::vector<std::string>{"Please Sign in again using your email\n" + std::string(email)});
    EXPECT_EQ(app.shownPanel(), 13);
    EXPECT_FALSE(screens()._verifyactive);
    EXPECT_FALSE(client().currentUser().has_value());
    EXPECT_FALSE(platform::fileExists(sessionFile())) << "a refused token is not tried again";
    EXPECT_EQ(accounts.callsTo("getUser"), 0u);

    // The session of the new sign-in is kept again.
    fillSignIn(email, password);
    signInButton().click();
    ASSERT_TRUE(app.stepUntil([this] { return client().currentUser().has_value(); }, 60));
    EXPECT_TRUE(platform::fileExists(sessionFile()));
}

TEST_F(AccountSession, AVerifiedUserCanDeleteTheAccountAfterARestart)
{
    accounts.addAccount(email, password, true);
    app.backend().on("/getUser.php").reply(serverRecord(1, "202401021530"));
    startApp();
    signInThroughTheScreen();

    app.restart();
    ASSERT_TRUE(app.stepUntil([this] { return client().currentUser().has_value(); }, 60));
    app.step(3);
    EXPECT_EQ(app.shownPanel(), 1);
    EXPECT_TRUE(cloud().IsEmailVerified());

    screens().DeleteAccounts();
    ASSERT_TRUE(app.stepUntil([this] { return !client().currentUser().has_value(); }, 60));
    EXPECT_EQ(accounts.account(email), nullptr);
    ASSERT_TRUE(app.stepUntil([this] { return !app.backend().requestsTo("/deleteUser.php").empty(); }, 60));
    EXPECT_EQ(countDialogs("Session Expired"), 0u);
    EXPECT_FALSE(platform::fileExists(sessionFile()));

    // The restarted app after the deletion is signed out.
    app.restart();
    app.step(5);
    EXPECT_FALSE(client().currentUser().has_value());
    EXPECT_EQ(app.historyIds(), std::vector<int>{12});
}

} // namespace
} // namespace brazzly::test
