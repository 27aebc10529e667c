/*
 * Drives the running app through start-up, sign-up, sign-in, e-mail verification, account deletion
 * and password reset, with a scripted account service and a scripted web backend in place of real
 * ones. A test scripts the answers, starts the app, acts through its screens or managers, and then
 * steps frames, because answers arrive in later frames. It then compares what the user saw, what
 * the local user table holds and which requests went out. The dialog history keeps growing while
 * an app runs, so loops within one run take a count first and compare against it. Loops that
 * restart the fixture's app stop it, reset the accounts, clear the recorded requests and delete
 * the database, so that no case inherits the signed-in user of the one before.
 */
#include "tests/accounts/AccountsFixture.h"

#include "api/dvDatabseManager.h"
#include "app/dinevoManager.h"
#include "platform/auth/AnalyticsSwitch.h"
#include "platform/files/Files.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/runtime/Runtime.h"
#include "platform/secure/SecureCredentialStore.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"
#include "store/dvLocalDatabase.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace brazzly::test {
namespace {

std::string fileBytes(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an
    // empty string and no error, so the write-ahead log can be appended to the database bytes
    // without first asking whether it exists.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Lists the request paths in the order they were sent, leaving out the health checks. Searching
// backwards from position 0 can match only at the very start, so this is a prefix test. The
// deletion test compares neighbouring entries, and a health check between two account requests
// would shift them.
std::vector<std::string> pathsOf(const AppHarness& app)
{
    std::vector<std::string> paths;
    for (const std::string& path : app.requestPaths())
        if (path.rfind("/auth/health", 0) != 0)
            paths.push_back(path);
    return paths;
}

using AccountFlows = AccountsFixture;

// --- Start-up -------------------------------------------------------------------------

TEST_F(AccountFlows, StartUpChecksTheServiceThenListensAndSwitchesAnalyticsOn)
{
    startApp();
    EXPECT_EQ(cloud().dependencyStatus, 0);
    // Compares identity, not content: the manager has to work on the app's own auth object. It
    // gets one only after a successful check; in the next test it stays null.
    EXPECT_EQ(cloud().auth, app.app().auth());
    EXPECT_TRUE(app.app().analytics().isCollectionEnabled());
    EXPECT_EQ(accounts.callsTo("health"), 1u);
}

TEST_F(AccountFlows, WithoutTheServiceNothingIsUsedAndASignUpFailsVisibly)
{
    // Must come before the start, so that the very first health check already fails.
    accounts.goAway();
    app.start();
    app.step(10);
    EXPECT_FALSE(cloud().cloudInitialized);
    EXPECT_EQ(cloud().auth, nullptr);
    EXPECT_NE(cloud().dependencyStatus, 0);

    fillSignUp("Sam", email, password);
    signUpButton().click();
    app.step(2);
    // The refusal is decided in the app itself: it shows within two frames and no sign-up request
    // leaves. The button has to come back, or the user could not try again.
    EXPECT_EQ(messagesOf("SIGN IN ERROR"), std::vector<std::string>{"We are having trouble connecting at the moment."});
    EXPECT_TRUE(signUpButton().interactableFlag());
    EXPECT_EQ(accounts.callsTo("signUp"), 0u);
}

// Presses both account buttons while the health check is unanswered. The requests have to wait for
// its outcome: neither may fail early because the service is not ready yet, and neither may be
// lost.
TEST_F(AccountFlows, AnAccountButtonPressedWhileTheStartUpCheckWaitsGoesByItsOutcome)
{
    struct Case {
        const char* what;
        bool serviceThere;
    };
    for (const Case c : {Case{"the service answers", true}, Case{"no service", false}}) {
        SCOPED_TRACE(c.what);
        // Each case builds its own harness and service instead of using the fixture's, so that
        // dialogs and call counts start from zero and the delay can be set before the app starts.
        AppHarness harness;
        harness.settings().accountServiceUrl = ScriptedAccountService::serviceUrl;
        harness.markOnboardingSeen();
        harness.backend().on("/addUser.php").reply("success");
        harness.backend().on("/getUser.php").reply(serverRecord(1, "202401021530"));
        ScriptedAccountService service(harness.backend());
        // The sign-in uses an account that exists and the sign-up a different address, so both can
        // succeed in the same run without getting in each other's way.
        service.addAccount("alex@example.org", password, true);
        if (!c.serviceThere)
            service.goAway();
        // The delay has to outlast the 2 + 5 frames stepped before the first checks and run out
        // within the 60 frames stepped after them.
        service.delayAnswers("health", 30);
        harness.start();
        harness.step(2);
        login& screen = *cloudManager::instance->_login;
        screen._su_nameIF->setText("Sam");
        screen._su_emailIF->setText(email);
        screen._su_passwordIF->setText(password);
        screen._signUpBTNs.at(0)->click();
        screen._si_emailIF->setText("alex@example.org");
        screen._si_passwordIF->setText(password);
        screen._signInBTNs.at(0)->click();
        harness.step(5);
        ASSERT_EQ(service.callsTo("health"), 1u);
        ASSERT_FALSE(cloudManager::instance->cloudInitialized) << "the check is still on its way";
        EXPECT_TRUE(harness.dialogHistory().empty()) << "nothing is decided before the check answers";

        harness.step(60);
        std::vector<std::string> errors;
        for (const platform::Dialog& dialog : harness.dialogHistory())
            if (dialog.title == "SIGN IN ERROR")
                errors.push_back(dialog.message);
        if (c.serviceThere) {
            EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
            EXPECT_EQ(service.callsTo("signUp"), 1u);
            EXPECT_EQ(service.callsTo("signIn"), 1u);
            EXPECT_NE(service.account(email), nullptr);
        } else {
            // Two pressed buttons give two alerts: each waiting request fails on its own once the
            // check has failed, and neither reaches the service.
            EXPECT_EQ(errors, std::vector<std::string>(2, "We are having trouble connecting at the moment."));
            EXPECT_EQ(service.callsTo("signUp"), 0u);
            EXPECT_EQ(service.callsTo("signIn"), 0u);
            EXPECT_TRUE(screen._signUpBTNs.at(0)->interactableFlag());
        }
    }
}

// --- Sign-up ------------------------------------------------------------------------------

TEST_F(AccountFlows, SignUpCreatesTheAccountRegistersTheRecordStoresAnUnverifiedRowAndWelcomes)
{
    startApp();
    fillSignUp("Sam", email, password, "AB1 2CD", "0123");
    signUpButton().click();
    EXPECT_FALSE(signUpButton().interactableFlag());

    // The registration waits for the frame after the account was made.
    ASSERT_TRUE(app.stepUntil([this] { return cloud()._action == "createuser"; }, 30));
    // The order matters: the record is registered under the user id that the service hands out, so
    // nothing can be sent to the backend before the account exists. The pending action marks the
    // one frame between the two steps.
    EXPECT_TRUE(app.backend().requestsTo("/addUser.php").empty());
    app.step();
    EXPECT_TRUE(cloud()._action.empty());
    auto registrations = app.backend().requestsTo("/addUser.php");
    ASSERT_EQ(registrations.size(), 1u);

    const ScriptedAccountService::Account* account = accounts.account(email);
    ASSERT_NE(account, nullptr);
    std::vector<std::string> names;
    for (const auto& field : registrations[0].fields())
        names.push_back(field.name);
    // Compares the whole list, so a field that is added, dropped or moved fails here, not just one
    // with a wrong value.
    EXPECT_EQ(names, (std::vector<std::string>{"key", "userid", "username", "email", "postcode", "phonenumber",
                                               "measuring"}));
    EXPECT_EQ(registrations[0].field("userid"), account->userId);
    EXPECT_EQ(registrations[0].field("username"), "Sam");
    EXPECT_EQ(registrations[0].field("measuring"), "1");

    ASSERT_TRUE(app.stepUntil([this] { return countDialogs("Hey! Welcome.") == 1; }, 30));
    EXPECT_EQ(messagesOf("Hey! Welcome.").at(0),
              "An email has been sent to\nsam@example.org.\nPlease check your emails to verify this address and "
              "continue your access to Brazzly.\n(Check your SPAM folder in case the email was redirected.");
    EXPECT_EQ(accounts.verificationMails, std::vector<std::string>{email});

    auto rows = app.userRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].userid, account->userId);
    EXPECT_EQ(rows[0].email, email);
    EXPECT_EQ(rows[0].verified, 0);
    // Twelve zeros stand for no verification date yet. They have the same length as a real date
    // such as 202412231015.
    EXPECT_EQ(rows[0].verifieddate, "000000000000");
    EXPECT_EQ(cloud().userid, account->userId);

    EXPECT_EQ(account->displayName, "Sam");
    EXPECT_EQ(app.preferences().getString("_brazz_email"), email);
    // Checks that the key is there, not what it holds. The next test shows that a stored 0 is
    // enough to keep a later sign-up from counting as the first.
    EXPECT_TRUE(app.preferences().hasKey("justsignedup"));
    EXPECT_TRUE(cloud().justsignedup);
    EXPECT_TRUE(signUpButton().interactableFlag());
    EXPECT_EQ(app.shownPanel(), 1);
}

TEST_F(AccountFlows, ASecondSignUpOnTheInstallationDoesNotSetTheJustSignedUpFlag)
{
    // Stored before the start, as an earlier sign-up on this phone would have left it. The value 0
    // shows that the flag stays off even when the stored number is zero.
    app.setPreference("justsignedup", 0);
    startApp();
    signUpThroughTheScreen();
    EXPECT_FALSE(cloud().justsignedup);
}

TEST_F(AccountFlows, AnAddressInUseShowsItsAlertAndGivesTheButtonBack)
{
    accounts.addAccount(email, "other-secret");
    startApp();
    fillSignUp("Sam", email, password);
    signUpButton().click();
    ASSERT_TRUE(app.stepUntil([this] { return countDialogs("SIGN IN ERROR") > 0; }, 30));
    // A few frames beyond the alert, so that a second alert or a late registration request would
    // be caught by the checks below.
    app.step(3);

    EXPECT_EQ(messagesOf("SIGN IN ERROR"), std::vector<std::string>{"This email address is already in use."});
    EXPECT_TRUE(signUpButton().interactableFlag());
    EXPECT_TRUE(app.backend().requestsTo("/addUser.php").empty());
    EXPECT_TRUE(app.userRows().empty());
    EXPECT_FALSE(app.preferences().hasKey("justsignedup"));
}

// Whatever the server says, a registration that did not succeed leaves no
// service account, no local row, and the app starts over.
TEST_F(AccountFlows, AFailedRegistrationRemovesTheServiceAccountAgain)
{
    // The answer is what the registration request gets, online tells whether the phone has a
    // connection by then, and alert is the title of the dialog expected.
    struct Case {
        const char* name;
        platform::ScriptedAnswer answer;
        bool online;
        const char* alert;
    };
    // The word success is matched in lower case, so "Success" counts as a refusal. A refusal has
    // its own alert, while a status of 500 and a broken connection share another. The last two
    // cases have the same answer and differ only in whether the phone is online, which changes the
    // alert.
    const Case cases[] = {
        {"refused", platform::ScriptedAnswer::text("failed"), true, "Failed to Register User"},
        {"capital S only", platform::ScriptedAnswer::text("Success"), true, "Failed to Register User"},
        {"server error", platform::ScriptedAnswer::text("oops", 500), true, "Creating User"},
        {"no connection", platform::ScriptedAnswer::connectionError(), true, "Creating User"},
        {"offline", platform::ScriptedAnswer::connectionError(), false, "No Internet Connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness& harness = app;
        harness.backend().on("/addUser.php").answer(c.answer);
        startApp();
        // Marks the manager of the running screen. A manager built anew has this text empty, so
        // its disappearance shows that the app started over. The wait below tests the instance
        // first, because there may be none between the old screen and the new one.
        harness.manager().loadingrecipe = "marker of the first screen";
        fillSignUp("Sam", email, password);
        signUpButton().click();
        // The connection may go only after the sign-up has reached the service. Dropped earlier,
        // it would fail the sign-up itself, and there would be no account to remove again.
        ASSERT_TRUE(harness.stepUntil([this] { return accounts.callsTo("signUp") == 1; }, 30));
        harness.setOnline(c.online);

        ASSERT_TRUE(harness.stepUntil([this] { return accounts.callsTo("deleteAccount") == 1; }, 60));
        // The start screen shows for a moment before the main screen.
        ASSERT_TRUE(harness.stepUntil([&] { return dinevoManager::instance && harness.manager().loadingrecipe.empty(); },
                                      300));
        EXPECT_EQ(countDialogs(c.alert), 1u);
        EXPECT_EQ(accounts.account(email), nullptr);
        EXPECT_TRUE(harness.userRows().empty());
        EXPECT_EQ(countDialogs("Hey! Welcome."), 0u);
        // The server is asked to delete its record as well, even in the cases where the
        // registration got no answer: a lost answer does not tell whether the record was stored.
        EXPECT_EQ(harness.backend().requestsTo("/deleteUser.php").size(), 1u);

        // Restores what the next case relies on. The app is stopped before its database file is
        // removed, because it keeps that file open while it runs.
        harness.setOnline(true);
        harness.stop();
        accounts.reset();
        harness.backend().clearRequests();
        std::filesystem::remove(harness.databasePath());
    }
}

// The service and the backend both answer well here and only the local insert fails. A sign-up has
// to be undone, since it has just made the account, while a sign-in leaves the existing account
// alone and stays on its panel.
TEST_F(AccountFlows, AUserRowThatCannotBeStoredShowsTheErrorAndSignsNobodyIn)
{
    struct Case {
        const char* what;
        bool signUp;
        const char* alert;
    };
    for (const Case c : {Case{"sign-in", false, "Can't get user data"}, Case{"sign-up", true, "Creating User"}}) {
        SCOPED_TRACE(c.what);
        // False for the first case, which finds the fixture untouched. For the second, removing
        // the database also removes the failing trigger, and startApp opens a new one.
        if (app.isRunning()) {
            app.stop();
            accounts.reset();
            app.backend().clearRequests();
            std::filesystem::remove(app.databasePath());
        }
        if (!c.signUp)
            accounts.addAccount(email, password, true);
        startApp();
        // The trigger aborts inserts into the user table and nothing else, so the table can still
        // be read and the other tables still work. It can be created only after the start, because
        // the store opens the database then.
        ASSERT_TRUE(app.store().dynamicDB->database().exec(
            "CREATE TRIGGER failing BEFORE INSERT ON bz_user BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        if (c.signUp) {
            fillSignUp("Sam", email, password);
            signUpButton().click();
            ASSERT_TRUE(app.stepUntil([this] { return accounts.callsTo("deleteAccount") == 1; }, 60));
            EXPECT_EQ(accounts.account(email), nullptr) << "no account is left that this phone cannot use";
            EXPECT_EQ(countDialogs("Hey! Welcome."), 0u);
        } else {
            app.manager().addSignIn();
            app.step(2);
            fillSignIn(email, password);
            signInButton().click();
            ASSERT_TRUE(app.stepUntil([&] { return countDialogs(c.alert) > 0; }, 60));
            app.step(5);
            // Panel numbers used in these tests: 1 is shown once somebody is signed in, 12 is the
            // sign-up panel, 13 the sign-in panel and 14 the verification screen.
            EXPECT_EQ(app.shownPanel(), 13) << "still on the sign-in panel, not signed in";
            EXPECT_TRUE(signInButton().interactableFlag());
        }
        EXPECT_EQ(countDialogs(c.alert), 1u);
        EXPECT_TRUE(app.userRows().empty());
    }
}

TEST_F(AccountFlows, ARegistrationAnswerWithSuccessAmongOtherWordsCounts)
{
    // The word may stand anywhere in the answer; the text around it is ignored. An exact
    // comparison would take this registration for a failure and delete the account again.
    app.backend().on("/addUser.php").reply("User added: success, id 4");
    startApp();
    signUpThroughTheScreen();
    ASSERT_EQ(app.userRows().size(), 1u);
    EXPECT_EQ(accounts.callsTo("deleteAccount"), 0u);
}

// --- Sign-in -------------------------------------------------------------------------------

TEST_F(AccountFlows, SignInStoresTheTypedAddressAndTheServerRecord)
{
    const std::string id = accounts.addAccount(email, password);
    // Blank lines around the record, and an address of its own.
    app.backend().on("/getUser.php").reply("\n\n" +
                                           std::string(R"({"username":"Samuel","postcode":"ZZ9","phonenumber":"999",)"
                                                       R"("measuring":2,"verified":1,"verifieddate":"202401021530",)"
                                                       R"("email":"old@example.org"})") +
                                           "\n  \n");
    startApp();
    signInThroughTheScreen();

    auto rows = app.userRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].userid, id);
    EXPECT_EQ(rows[0].email, email);
    EXPECT_EQ(rows[0].username, "Samuel");
    EXPECT_EQ(rows[0].measuring, 2);
    EXPECT_EQ(rows[0].verified, 1);
    EXPECT_EQ(rows[0].verifieddate, "202401021530");
    EXPECT_EQ(app.backend().requestsTo("/getUser.php").at(0).field("userid"), id);
    EXPECT_EQ(app.preferences().getString("_brazz_email"), email);
    EXPECT_EQ(app.shownPanel(), 1);
    EXPECT_TRUE(signInButton().interactableFlag());
}

// Runs through the codes in one session of the app, so it also shows that a failed sign-in leaves
// nothing behind that spoils the next. The empty code stands for an error the app has no message
// for, which falls back to the general one.
TEST_F(AccountFlows, EachServiceErrorCodeHasItsMessageAndTheButtonsComeBack)
{
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"EmailAlreadyInUse", "This email address is already in use."},
        {"UserNotFound", "User not found."},
        {"InvalidEmail", "The email address is badly formatted."},
        {"WrongPassword", "The password is invalid."},
        {"MissingEmail", "An empty email is not allowed."},
        // The service's limits: too many failures, or its share of
        // password checks waiting, or busy.
        {"TooManyRequests", "We are having trouble connecting at the moment."},
        {"ServiceBusy", "We are having trouble connecting at the moment."},
        {"", "We are having trouble connecting at the moment."},
    };
    startApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::size_t before = countDialogs("SIGN IN ERROR");
        accounts.failNext("signIn", c.code);
        // Switched off by hand, so that finding them enabled below proves that the error gives
        // back all the account buttons and not just the one that was pressed.
        signUpButton().setInteractable(false);
        resetButton().setInteractable(false);
        fillSignIn(email, password);
        signInButton().click();
        EXPECT_FALSE(signInButton().interactableFlag());
        ASSERT_TRUE(app.stepUntil([&] { return countDialogs("SIGN IN ERROR") > before; }, 30));
        // The wait ends at the first new alert. Two more frames give a duplicate the chance to
        // appear before the count is compared with before + 1.
        app.step(2);
        EXPECT_EQ(countDialogs("SIGN IN ERROR"), before + 1);
        EXPECT_EQ(messagesOf("SIGN IN ERROR").back(), c.message);
        EXPECT_TRUE(signInButton().interactableFlag());
        EXPECT_TRUE(signUpButton().interactableFlag());
        EXPECT_TRUE(resetButton().interactableFlag());
    }
    EXPECT_TRUE(app.backend().requestsTo("/getUser.php").empty());
}

TEST_F(AccountFlows, AFailureWithNestedErrorsShowsOneAlertPerError)
{
    // The errors form a tree: the outer error and "X" have errors of their own and show no alert
    // themselves. The three without children do, in the order they are met: InvalidEmail, then
    // WrongPassword and MissingEmail from inside "X".
    accounts.answerNext("signIn", platform::ScriptedAnswer::text(
                                      R"({"error":{"code":"Invalid","message":"two problems","errors":[)"
                                      R"({"code":"InvalidEmail"},{"code":"X","errors":[{"code":"WrongPassword"},)"
                                      R"({"code":"MissingEmail"}]}]}})",
                                      400));
    startApp();
    fillSignIn(email, password);
    signInButton().click();
    app.step(5);
    EXPECT_EQ(messagesOf("SIGN IN ERROR"),
              (std::vector<std::string>{"The email address is badly formatted.", "The password is invalid.",
                                        "An empty email is not allowed."}));
}

TEST_F(AccountFlows, AServerRecordThatCannotBeUsedWritesNoRow)
{
    struct Case {
        const char* name;
        platform::ScriptedAnswer answer;
    };
    // The "wrong type" record is complete and well-formed JSON, but its username is a number where
    // text is expected. It shows that one unusable field rejects the whole record instead of
    // storing a partly filled row.
    const Case cases[] = {
        {"empty", platform::ScriptedAnswer::text("")},
        {"blank lines", platform::ScriptedAnswer::text("\n \n")},
        {"not a record", platform::ScriptedAnswer::text("<html>busy</html>")},
        {"wrong type", platform::ScriptedAnswer::text(R"({"username":5,"postcode":"","phonenumber":"",)"
                                                      R"("measuring":1,"verified":0,"verifieddate":""})")},
        {"no connection", platform::ScriptedAnswer::connectionError()},
    };
    accounts.addAccount(email, password);
    startApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = countDialogs("Can't get user data");
        // Replaces the answer of the case before. The app keeps running between cases, because a
        // rejected record leaves nobody signed in and the sign-in button enabled.
        app.backend().on("/getUser.php").answer(c.answer);
        fillSignIn(email, password);
        signInButton().click();
        ASSERT_TRUE(app.stepUntil([&] { return countDialogs("Can't get user data") > before; }, 30));
        EXPECT_TRUE(app.userRows().empty());
        EXPECT_TRUE(signInButton().interactableFlag());
    }
}

TEST_F(AccountFlows, AServiceThatDoesNotAnswerAtStartIsAskedAgainWithGrowingPausesUntilItDoes)
{
    accounts.goAway();
    app.start();
    // With pauses of 2, 4 and 8 seconds the checks fall about 0, 2, 6 and 14 seconds after the
    // start. The steps here end at 1.5, 3, 7, 13 and 15 seconds, so each count is read clearly
    // before or after a check and a few frames of delay do not matter.
    stepSeconds(1.5);
    EXPECT_FALSE(cloud().cloudInitialized);
    EXPECT_EQ(accounts.callsTo("health"), 1u);
    // Pauses of 2, 4 and 8 seconds.
    stepSeconds(1.5);
    EXPECT_EQ(accounts.callsTo("health"), 2u);
    stepSeconds(4);
    EXPECT_EQ(accounts.callsTo("health"), 3u);
    stepSeconds(6);
    EXPECT_EQ(accounts.callsTo("health"), 3u);
    stepSeconds(2);
    EXPECT_EQ(accounts.callsTo("health"), 4u);
    EXPECT_FALSE(cloud().cloudInitialized);

    accounts.comeBack();
    // Nothing here prompts the app: the next check on its own schedule has to find the service
    // again. That makes it the fifth, and the count below confirms that no other was sent.
    ASSERT_TRUE(app.stepUntil([this] { return cloud().cloudInitialized; }, 20 * 60));
    EXPECT_EQ(accounts.callsTo("health"), 5u);
    // Accounts work for the rest of the run.
    accounts.addAccount(email, password, true);
    app.backend().on("/getUser.php").reply(serverRecord(1, "202401021530"));
    app.manager().addSignIn();
    signInThroughTheScreen();
    EXPECT_EQ(countDialogs("SIGN IN ERROR"), 0u);
    // Much longer than the 8-second pause seen above, so a retry that was still running would show
    // up in the count.
    stepSeconds(70);
    EXPECT_EQ(accounts.callsTo("health"), 5u) << "no more checks once it answered";
}

// --- Verification ---------------------------------------------------------------------------

TEST_F(AccountFlows, TheVerificationLoopAsksWithTheSessionEveryFourSecondsAndStopsOnceVerified)
{
    startApp();
    signUpThroughTheScreen();
    // While this flag is set the loop pauses, as the next test shows. It is cleared here to watch
    // the loop at its normal pace.
    cloud().justsignedup = false;
    const std::size_t checksBefore = accounts.callsTo("getUser");

    screens().ShowVerify(email);
    EXPECT_EQ(app.shownPanel(), 14);
    EXPECT_TRUE(screens()._verifyactive);
    EXPECT_EQ(screens()._verifyTXT->text(), "Waiting for email verification for\nsam@example.org");
    app.step(5);
    EXPECT_EQ(accounts.callsTo("getUser"), checksBefore + 1);

    // Roughly one more check every 4 seconds (plus the requests' frames),
    // each with the session: no password is checked.
    stepSeconds(8.5);
    // The immediate check and the polls near 4 and 8 seconds make three. The next one is due near
    // 12 seconds, well beyond the 8.5 stepped, so the number is exact.
    EXPECT_EQ(accounts.callsTo("getUser"), checksBefore + 3);
    EXPECT_EQ(accounts.callsTo("reauthenticate"), 0u);
    EXPECT_EQ(app.shownPanel(), 14);

    accounts.verify(email);
    ASSERT_TRUE(app.stepUntil([this] { return !screens()._verifyactive; }, 5 * 60));
    app.step(5);
    auto rows = app.userRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].verified, 1);
    EXPECT_EQ(rows[0].verifieddate, "202412231015");
    EXPECT_EQ(app.backend().requestsTo("/updateUserVerified.php").size(), 1u);
    EXPECT_EQ(app.shownPanel(), 1);
    // The verification screen has to leave the history too; otherwise going back from the main
    // screen would return to a wait that is over.
    auto history = app.historyIds();
    EXPECT_EQ(std::count(history.begin(), history.end(), 14), 0);

    const std::size_t checksAtEnd = accounts.callsTo("getUser");
    // Three poll intervals, enough for a loop that had not stopped to send another check.
    stepSeconds(12);
    EXPECT_EQ(accounts.callsTo("getUser"), checksAtEnd);

    // A second answer with another date does not replace the first.
    app.backend().on("/updateUserVerified.php").reply("209901010000");
    // Sent by hand, because the finished loop makes no such request any more. The new date is
    // well-formed, so it can be kept out only by the rule that a stored date stays.
    app.store().startSequence(app.client().UpdateUserVerfied(rows[0].userid, "/updateUserVerified.php"));
    app.step(3);
    EXPECT_EQ(app.userRows().at(0).verifieddate, "202412231015");
}

TEST_F(AccountFlows, JustSignedUpPausesTheLoopUntilTheAppComesBack)
{
    startApp();
    signUpThroughTheScreen();
    ASSERT_TRUE(cloud().justsignedup);
    screens().ShowVerify(email);
    // Five poll intervals. The exact number of checks is not asserted; it is read afterwards and
    // serves as the baseline for the pause.
    stepSeconds(20);
    // The first check and the one poll after it; an unverified answer does
    // not start the poll again.
    const std::size_t paused = accounts.callsTo("getUser");
    stepSeconds(12);
    EXPECT_EQ(accounts.callsTo("getUser"), paused);
    EXPECT_EQ(app.shownPanel(), 14);

    // Back from the mail app: the flag goes and a check runs at once.
    app.loseFocus();
    app.regainFocus();
    app.step(3);
    EXPECT_FALSE(cloud().justsignedup);
    // Three frames are far too short for a poll, so the one extra check must come from the return
    // to the app.
    EXPECT_EQ(accounts.callsTo("getUser"), paused + 1);
    // Covers two poll intervals. Only an increase is asked for, since the exact number depends on
    // when the poll was started again.
    stepSeconds(9);
    EXPECT_GT(accounts.callsTo("getUser"), paused + 1) << "the poll runs again";
}

TEST_F(AccountFlows, AVerifiedLocalRowAsksTheServiceNothing)
{
    accounts.addAccount(email, password, true);
    app.backend().on("/getUser.php").reply(serverRecord(1, "202401021530"));
    startApp();
    signInThroughTheScreen();
    app.step(5);
    // Counts operations of every kind, so any question to the service would show, not just a
    // verification check.
    const std::size_t before = accounts.operations().size();
    cloud().CheckVerifiedEmail();
    app.step(5);
    EXPECT_EQ(accounts.operations().size(), before);
    EXPECT_EQ(countDialogs("Session Expired"), 0u);
}

TEST_F(AccountFlows, WithNobodySignedInTheVerificationScreenEndsInSessionExpired)
{
    // A row without a session: the user is known locally but never signed in at the service in
    // this run. Since the row is unverified, the app goes to the verification screen by itself at
    // the start. The address in the alert is the one stored in the preferences below.
    app.seedUser(bz_user{"uid-9", "Sam", email, "", "", 1, 0, "000000000000"});
    // As the sign-up of an earlier run left it.
    auto preferences = platform::PreferencesStore::open(app.preferencesPath());
    preferences.setString("_brazz_email", email);
    ASSERT_TRUE(preferences.save());
    startApp();
    app.step(5);
    EXPECT_EQ(messagesOf("Session Expired"),
              std::vector<std::string>{"Please Sign in again using your email\nsam@example.org"});
    EXPECT_EQ(app.shownPanel(), 13);
    EXPECT_FALSE(screens()._verifyactive);
    stepSeconds(6);
    // Six seconds is longer than one poll interval, so a loop that was still running would have
    // raised the alert a second time.
    EXPECT_EQ(countDialogs("Session Expired"), 1u);
    EXPECT_EQ(accounts.callsTo("getUser"), 0u);
}

TEST_F(AccountFlows, ASessionThatEndedShowsTheExpiryAlertOnce)
{
    startApp();
    signUpThroughTheScreen();
    cloud().justsignedup = false;
    // A password reset from another device ends every session.
    accounts.endSessions(email);
    screens().ShowVerify(email);
    // Time for the first check and two polls. Each would meet the ended session, so a single alert
    // shows that the first one stopped the loop.
    stepSeconds(10);
    EXPECT_EQ(countDialogs("Session Expired"), 1u);
    EXPECT_EQ(app.shownPanel(), 13);
    EXPECT_FALSE(screens()._verifyactive);
}

// An accepted date has exactly twelve digits, year to minute, and must exist in the calendar. An
// unusable answer raises the alert; an empty or blank one is passed over silently. In both cases
// the stored value stays as it was.
TEST_F(AccountFlows, OnlyAVerificationDateInItsFormIsStored)
{
    struct Case {
        const char* what;
        const char* answer;
        bool alert;
    };
    // Some entries can be refused by one rule only. "+20241223101" is twelve characters long, so
    // its length does not give it away. 202302291015 is all digits, but 2023 had no 29 February;
    // the same day in 2024 is accepted after the loop.
    const Case cases[] = {
        {"JSON", R"({"verifieddate":"202412231015"})", true},
        {"eleven digits", "20241223101", true},
        {"thirteen digits", "2024122310150", true},
        {"letters", "2024Dec23 10:15", true},
        {"digits with a sign", "+20241223101", true},
        {"no such month", "202413231015", true},
        {"no such day", "202302291015", true},
        {"no such minute", "202412231060", true},
        {"empty", "", false},
        {"blank lines", "\n \n", false},
    };
    // The row still holds the twelve zeros, which a valid date may replace. A date stored earlier
    // would stay in place and hide whether an answer was accepted.
    app.seedUser(bz_user{"uid-9", "Sam", email, "", "", 1, 1, "000000000000"});
    startApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = countDialogs("Can't get user data");
        app.backend().on("/updateUserVerified.php").reply(c.answer);
        app.store().startSequence(app.client().UpdateUserVerfied("uid-9", "/updateUserVerified.php"));
        app.step(3);
        EXPECT_EQ(app.userRows().at(0).verifieddate, "000000000000");
        EXPECT_EQ(countDialogs("Can't get user data"), before + (c.alert ? 1 : 0));
    }

    // A date in its form, even one of a leap day and with blanks around it.
    app.backend().on("/updateUserVerified.php").reply(" 202402291015\n");
    app.store().startSequence(app.client().UpdateUserVerfied("uid-9", "/updateUserVerified.php"));
    app.step(3);
    EXPECT_EQ(app.userRows().at(0).verifieddate, "202402291015");
}

// --- Deletion ---------------------------------------------------------------------------------

TEST_F(AccountFlows, DeletionRemovesTheServiceAccountThenTheRowThenTheRecordAndRestarts)
{
    // The order under test is service account, local row, server record, restart. The restart must
    // come whether or not the backend could be reached, because by then the account is gone and
    // the app has nobody signed in.
    struct Case {
        const char* name;
        bool serverReachable;
    };
    for (const Case c : {Case{"server answers", true}, Case{"server unreachable", false}}) {
        SCOPED_TRACE(c.name);
        if (app.isRunning()) {
            app.stop();
            accounts.reset();
            app.backend().clearRequests();
            std::filesystem::remove(app.databasePath());
        }
        // Holding the request freezes the flow just before its last step, so the checks below can
        // look at the state while the server's answer is outstanding.
        if (c.serverReachable)
            app.backend().on("/deleteUser.php").reply("deleted").hold();
        else
            app.backend().on("/deleteUser.php").failConnection().hold();
        const std::string id = accounts.addAccount(email, password, true);
        app.backend().on("/getUser.php").reply(serverRecord(1, "202401021530"));
        startApp();
        signInThroughTheScreen();
        app.manager().loadingrecipe = "marker of the first screen";

        // Finds the entry by its path in the menu and presses its real button, so the test also
        // fails if the menu entry is no longer connected to the deletion.
        platform::ui::SceneObject* menu = app.app().mainScreenObjects()->panels.at(0)->object();
        platform::ui::SceneObject* row = menu->find("Body/Content/DeleteAccount");
        ASSERT_NE(row, nullptr);
        row->getComponentInChildren<platform::ui::Button>()->click();

        ASSERT_TRUE(app.stepUntil([this] { return app.backend().heldCount("/deleteUser.php") == 1; }, 60));
        EXPECT_EQ(accounts.account(email), nullptr);
        EXPECT_TRUE(app.userRows().empty());
        auto paths = pathsOf(app);
        // Gives the position of the first request to a path, or the length of the list when there
        // was none. A deletion that never went out therefore fails the order check below, because
        // its position cannot be smaller than that of /deleteUser.php.
        auto at = [&](const std::string& path) { return std::find(paths.begin(), paths.end(), path) - paths.begin(); };
        // The session was checked right before the deletion; no password was.
        ASSERT_GT(at("/auth/deleteAccount"), 0);
        EXPECT_EQ(paths.at(at("/auth/deleteAccount") - 1), "/auth/getUser");
        EXPECT_EQ(std::count(paths.begin(), paths.end(), "/auth/reauthenticate"), 0);
        EXPECT_LT(at("/auth/deleteAccount"), at("/deleteUser.php"));
        EXPECT_EQ(app.backend().requestsTo("/deleteUser.php").at(0).field("userid"), id);
        // The marker is still there: the app does not start over before the server request has
        // ended, by an answer or by a failure.
        EXPECT_EQ(app.manager().loadingrecipe, "marker of the first screen");

        app.backend().release("/deleteUser.php");
        ASSERT_TRUE(app.stepUntil([this] { return dinevoManager::instance && app.manager().loadingrecipe.empty(); }, 300));
        app.step(5);
        // Rebuilt as at launch: nobody is signed in, so the sign-up panel.
        ASSERT_NE(app.app().mainScreenObjects(), nullptr);
        EXPECT_EQ(app.historyIds(), std::vector<int>{12});
        EXPECT_FALSE(app.manager().isLoggedIn);
        EXPECT_EQ(countDialogs("SIGN IN ERROR"), 0u);
    }
}

// The two cases stop at different steps: an ended session is noticed by the check before the
// deletion, while a sign-in too long ago is refused by the deletion itself. Both have to lead to
// the same alert and to a deletion that waits for a new sign-in.
TEST_F(AccountFlows, DeletionWithASessionThatEndedOrASignInTooLongAgoGoesOnAfterSigningInAgain)
{
    struct Case {
        const char* what;
        bool sessionEnded;
    };
    for (const Case c : {Case{"session ended", true}, Case{"signed in too long ago", false}}) {
        SCOPED_TRACE(c.what);
        if (app.isRunning()) {
            app.stop();
            accounts.reset();
            app.backend().clearRequests();
            std::filesystem::remove(app.databasePath());
        }
        accounts.addAccount(email, password, true);
        app.backend().on("/getUser.php").reply(serverRecord(1, "202401021530"));
        startApp();
        signInThroughTheScreen();
        if (c.sessionEnded)
            accounts.endSessions(email);
        else
            accounts.failNext("deleteAccount", "RequiresRecentLogin");
        screens().DeleteAccounts();
        app.step(5);
        EXPECT_EQ(messagesOf("Session Expired"),
                  std::vector<std::string>{"Please Sign in again using your email\nsam@example.org"});
        EXPECT_EQ(countDialogs("SIGN IN ERROR"), 0u);
        EXPECT_EQ(app.shownPanel(), 13);
        EXPECT_NE(accounts.account(email), nullptr);
        // The local row goes only after the service account. Until the user has signed in again
        // nothing is lost, and the deletion can still be abandoned.
        EXPECT_EQ(app.userRows().size(), 1u);
        EXPECT_TRUE(app.backend().requestsTo("/deleteUser.php").empty());
        EXPECT_EQ(screens()._si_emailIF->text(), email) << "the address of the alert is filled in";

        // Signing in again carries on with the deletion, without a second ask.
        screens()._si_passwordIF->setText(password);
        signInButton().click();
        ASSERT_TRUE(app.stepUntil([this] { return !app.backend().requestsTo("/deleteUser.php").empty(); }, 60));
        EXPECT_EQ(accounts.account(email), nullptr);
        EXPECT_TRUE(app.userRows().empty());
        EXPECT_TRUE(app.backend().requestsTo("/getUser.php").size() == 1u) << "only the first sign-in read the record";
        EXPECT_EQ(countDialogs("SIGN IN ERROR"), 0u);
        ASSERT_TRUE(app.stepUntil([this] { return dinevoManager::instance && app.historyIds() == std::vector<int>{12}; },
                                  300))
            << "the app starts over at the sign-up panel";
    }
}

// A waiting deletion belongs to the visit to the sign-in panel that the alert opened. Going back
// has to cancel it, or an ordinary sign-in later on would delete the account without being asked.
TEST_F(AccountFlows, LeavingTheSignInPanelDropsTheDeletionItWaitedFor)
{
    accounts.addAccount(email, password, true);
    app.backend().on("/getUser.php").reply(serverRecord(1, "202401021530"));
    startApp();
    signInThroughTheScreen();
    accounts.failNext("deleteAccount", "RequiresRecentLogin");
    screens().DeleteAccounts();
    app.step(5);
    ASSERT_EQ(app.shownPanel(), 13);

    // The user thinks better of it and goes back, then signs in later on.
    app.manager().back();
    app.step(2);
    ASSERT_NE(app.shownPanel(), 13);
    app.manager().addSignIn();
    app.step(2);
    fillSignIn(email, password);
    signInButton().click();
    ASSERT_TRUE(app.stepUntil([this] { return dinevoManager::instance && app.shownPanel() == 1; }, 60));
    // Room for a deletion that was wrongly remembered to send its requests before the checks look
    // for them.
    app.step(10);
    EXPECT_NE(accounts.account(email), nullptr);
    EXPECT_TRUE(app.backend().requestsTo("/deleteUser.php").empty());
    EXPECT_EQ(app.userRows().size(), 1u);
}

// Here the panel is not left, so going back cannot be what cancels the deletion. The waiting
// deletion has to be tied to the account it was asked for, and signing in as somebody else must
// delete neither account.
TEST_F(AccountFlows, SigningInToAnotherAccountAfterAStalledDeletionDeletesNothing)
{
    accounts.addAccount(email, password, true);
    accounts.addAccount("alex@example.org", password, true);
    app.backend().on("/getUser.php").reply(serverRecord(1, "202401021530"));
    startApp();
    signInThroughTheScreen();
    accounts.failNext("deleteAccount", "RequiresRecentLogin");
    screens().DeleteAccounts();
    app.step(5);
    ASSERT_EQ(app.shownPanel(), 13);
    // Forgets the requests of the first sign-in and the refused deletion, so that what is checked
    // below was caused by the second sign-in.
    app.backend().clearRequests();
    fillSignIn("alex@example.org", password);
    signInButton().click();
    ASSERT_TRUE(app.stepUntil([this] { return app.shownPanel() == 1; }, 60));
    EXPECT_NE(accounts.account(email), nullptr);
    EXPECT_NE(accounts.account("alex@example.org"), nullptr);
    EXPECT_TRUE(app.backend().requestsTo("/deleteUser.php").empty());
    EXPECT_EQ(app.userRows().at(0).email, "alex@example.org");
}

// --- Password reset -------------------------------------------------------------------------------

TEST_F(AccountFlows, PasswordResetReportsEachOutcomeAndGivesTheButtonBack)
{
    struct Case {
        const char* name;
        const char* address;
        bool overTheLimit;
        const char* message;
    };
    // The service refuses the second address as unknown and the third because of its limit. The
    // user sees the same text for both.
    const Case cases[] = {
        {"sent", "a@example.org", false, "Password reset email sent successfully."},
        {"unknown address", "b@example.org", false, "Password Reset encountered an error."},
        {"over the mail limit", "c@example.org", true, "Password Reset encountered an error."},
    };
    startApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address = c.address;
        // This address is left without an account, which is what makes its case the unknown one.
        if (address != "b@example.org")
            accounts.addAccount(address, password);
        if (c.overTheLimit)
            accounts.answerNext("sendPasswordReset",
                                platform::ScriptedAnswer::text(R"({"error":{"code":"TooManyRequests","message":"x"}})", 429));
        const std::size_t before = countDialogs("Password Reset");
        // Switched off by hand, because the call below goes past the screen. It is handed the
        // button and has to enable it again on success and on failure alike.
        resetButton().setInteractable(false);
        cloud().ForgotPassword(address, &resetButton());
        ASSERT_TRUE(app.stepUntil([&] { return countDialogs("Password Reset") > before; }, 30));
        EXPECT_EQ(messagesOf("Password Reset").back(), c.message);
        EXPECT_TRUE(resetButton().interactableFlag());
    }
    // Across all cases one mail went out: neither refused request sent any.
    EXPECT_EQ(accounts.resetMails, std::vector<std::string>{"a@example.org"});
}

TEST_F(AccountFlows, PasswordResetWithoutTheServiceSaysSomethingWentWrong)
{
    // Without an address there is no service to ask at all. It has to be cleared before the start,
    // when the app sets up its connection.
    app.settings().accountServiceUrl.clear();
    app.start();
    app.step(3);
    fillSignIn(email, "");
    resetButton().setInteractable(false);
    screens().ForgotPassword();
    app.step(2);
    // Differs from the text for a refused reset, because here no request could be made. The button
    // has to come back just the same.
    EXPECT_EQ(messagesOf("Password Reset"), std::vector<std::string>{"Opps something went wrong. Please try again."});
    EXPECT_TRUE(resetButton().interactableFlag());
}

// --- Secrets ------------------------------------------------------------------------------------------

TEST_F(AccountFlows, NoPasswordIsKeptAndOneAnEarlierVersionKeptIsRemovedAtStart)
{
    // Opens the app's own secure folder before the app runs and puts a password there under its
    // old key, so that the start has something to remove.
    platform::SecureCredentialStore earlier(platform::joinPath(app.dataFolder(), "secure"));
    ASSERT_TRUE(earlier.set("_brazz_secret", "kept-by-an-earlier-version").ok());
    startApp();
    EXPECT_FALSE(earlier.get("_brazz_secret")->has_value()) << "removed at start";

    // Goes through a sign-up and then a sign-in, since both handle the password, before looking
    // for it in the places where the app keeps data.
    signUpThroughTheScreen();
    accounts.verify(email);
    app.backend().on("/getUser.php").reply(serverRecord(1, "202401021530"));
    app.manager().addSignIn();
    signInThroughTheScreen();
    app.step(10);

    namespace fs = std::filesystem;
    // Nothing in the secure store holds it: only the session's token is kept.
    for (const auto& entry : fs::directory_iterator(app.app().secureStore().folder()))
        EXPECT_EQ(fileBytes(entry.path().string()).find(password), std::string::npos) << entry.path();
    EXPECT_FALSE(app.app().secureStore().get("_brazz_secret")->has_value());
    EXPECT_TRUE(cloud().password.empty()) << "not even in memory once the request is answered";

    EXPECT_EQ(fileBytes(app.preferencesPath()).find(password), std::string::npos);
    // The database is its file and the write-ahead log beside it.
    const std::string database = fileBytes(app.databasePath()) + fileBytes(app.databasePath() + "-wal");
    EXPECT_EQ(database.find(password), std::string::npos);
    // Guards the check above: finding the address proves that the bytes read are the user data, so
    // the absence of the password means something.
    EXPECT_NE(database.find(email), std::string::npos);
    // Goes through the log line by line, so that a failure prints the line at fault.
    for (const std::string& line : app.log().lines()) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        // Neither the tokens of the session.
        EXPECT_EQ(line.find("token-"), std::string::npos) << line;
    }
    // The logs did record the flows, so the scan looked at something.
    EXPECT_TRUE(app.log().contains("BZYAPP"));
}

} // namespace
} // namespace brazzly::test
