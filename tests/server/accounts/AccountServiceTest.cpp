// The account service through real HTTP on a loopback port: accounts,
// sessions, the mailed links and what it refuses, on SQLite and on
// PostgreSQL.

#include "tests/server/accounts/TestAccountServer.h"

#include "platform/files/Files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace server::accounts {
namespace {

using test::Answer;
using test::Session;
using test::TestAccountServer;
using nlohmann::json;

// Drives the account service from outside: a test sends requests to a server it owns, then judges
// the status, the error code and what later requests show. Proof that something was or was not
// changed comes mostly from a second call, such as a sign-in after a refused sign-up. Sessions and
// mailed links are the thread between steps: the tokens of one answer, or the code cut out of the
// newest mail, feed the next request. Time moves by advancing the server's clock, so expiry is
// tested without waiting. The parameterised tests run per database backend; the plain ones at the
// end cover the outbox and the loopback check.
constexpr const char* password = "grill-master-42";

class AccountServiceTest : public ::testing::TestWithParam<test::Backend> {
protected:
    // Returns the raw answer without checking it, so it serves the tests that expect a refusal as
    // well as those that expect success.
    Answer signUp(const std::string& email, const std::string& secret = password)
    {
        return server.call("signUp", {{"email", email}, {"password", secret}});
    }

    // For tests where the account is only the starting point. It uses EXPECT rather than ASSERT
    // because a gtest ASSERT returns without a value, which does not compile in a function that
    // returns a Session.
    Session signedUp(const std::string& email, const std::string& secret = password)
    {
        Answer answer = signUp(email, secret);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return Session::from(answer);
    }

    Answer signIn(const std::string& email, const std::string& secret)
    {
        return server.call("signIn", {{"email", email}, {"password", secret}});
    }

    Answer getUser(const Session& session) { return server.call("getUser", {{"idToken", session.idToken}}); }

    // Static because it runs while the server member is being initialised, before the fixture is
    // complete. Only PostgreSQL sets a database; the other backend keeps whatever the options hold
    // by default.
    static TestAccountServer::Options onBackend(test::Backend backend)
    {
        TestAccountServer::Options options;
        if (backend == test::Backend::postgres)
            options.database = test::AccountDatabase::make(backend);
        return options;
    }

    TestAccountServer server{onBackend(GetParam())};
};

// --- Creating accounts -------------------------------------------------------

TEST_P(AccountServiceTest, SignUpGivesAnUnverifiedUserAndASessionThatWorks)
{
    // The mixed case matters: the address must come back exactly as typed, although the next test
    // shows that comparing addresses ignores case.
    Answer created = signUp("Cook@Example.org");

    ASSERT_EQ(created.status, 200) << created.body;
    const json& user = created.json["user"];
    EXPECT_EQ(user["email"], "Cook@Example.org") << "the address is kept as typed";
    EXPECT_EQ(user["emailVerified"], false);
    EXPECT_EQ(user["displayName"], "");
    EXPECT_EQ(user["userId"].get<std::string>().size(), 32u);
    EXPECT_EQ(created.json["expiresIn"], 3600);
    Session session = Session::from(created);
    EXPECT_EQ(session.idToken.size(), 43u);
    EXPECT_NE(session.idToken, session.refreshToken);

    Answer reloaded = getUser(session);
    ASSERT_EQ(reloaded.status, 200) << reloaded.body;
    // Compares the whole user object, so a field that only one of signUp and getUser returns, or
    // fills differently, fails here.
    EXPECT_EQ(reloaded.json["user"], user);
}

TEST_P(AccountServiceTest, AnAddressInUseIsRefusedWhateverItsLetterCase)
{
    signedUp("cook@example.org");

    // The first entry is an exact repeat, the second differs in letter case only. Both come with a
    // password other than the account's, so the refusal rests on the address alone.
    for (const char* again : {"cook@example.org", "COOK@example.ORG"}) {
        Answer answer = signUp(again, "another-password");
        EXPECT_EQ(answer.status, 409) << again;
        EXPECT_EQ(answer.errorCode(), "EmailAlreadyInUse") << again;
    }
}

TEST_P(AccountServiceTest, SignUpRefusesBadFieldsWithTheirCodes)
{
    struct Case {
        const char* what;
        json body;
        int status;
        const char* code;
    };
    // 250 letters plus the 12 characters of "@example.org" make 262. The address is well formed
    // otherwise, so the expected code is FieldTooLong and not InvalidEmail.
    const std::string longAddress = std::string(250, 'a') + "@example.org";
    // Each row breaks one field and leaves the other valid, because two problems at once would be
    // answered with InvalidArguments instead of the single code. An absent or empty address counts
    // as missing, while one made of blanks counts as present but invalid. Keep new rows to one
    // fault each.
    const std::vector<Case> cases = {
        {"no e-mail field", {{"password", password}}, 400, "MissingEmail"},
        {"empty e-mail", {{"email", ""}, {"password", password}}, 400, "MissingEmail"},
        {"e-mail of blanks", {{"email", "   "}, {"password", password}}, 400, "InvalidEmail"},
        {"no @", {{"email", "cook.example.org"}, {"password", password}}, 400, "InvalidEmail"},
        {"no domain", {{"email", "cook@"}, {"password", password}}, 400, "InvalidEmail"},
        {"no local part", {{"email", "@example.org"}, {"password", password}}, 400, "InvalidEmail"},
        {"two @", {{"email", "cook@home@example.org"}, {"password", password}}, 400, "InvalidEmail"},
        {"domain without dot", {{"email", "cook@localhost"}, {"password", password}}, 400, "InvalidEmail"},
        {"blank inside", {{"email", "co ok@example.org"}, {"password", password}}, 400, "InvalidEmail"},
        {"double dot", {{"email", "co..ok@example.org"}, {"password", password}}, 400, "InvalidEmail"},
        {"line break", {{"email", "cook@example.org\r\nBcc: x@example.org"}, {"password", password}}, 400,
         "InvalidEmail"},
        {"over-long e-mail", {{"email", longAddress}, {"password", password}}, 400, "FieldTooLong"},
        {"no password", {{"email", "cook@example.org"}}, 400, "MissingPassword"},
        {"five characters", {{"email", "cook@example.org"}, {"password", "abcde"}}, 400, "WeakPassword"},
        // Ten bytes but five characters: counted as characters.
        {"five accented characters", {{"email", "cook@example.org"}, {"password", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}},
         400, "WeakPassword"},
        {"over-long password", {{"email", "cook@example.org"}, {"password", std::string(1025, 'p')}}, 400,
         "FieldTooLong"},
    };
    for (const Case& c : cases) {
        Answer answer = server.call("signUp", c.body);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
        EXPECT_EQ(answer.errorCode(), c.code) << c.what;
    }
    EXPECT_EQ(signIn("cook@example.org", "abcde").errorCode(), "UserNotFound") << "no refused sign-up made an account";
}

TEST_P(AccountServiceTest, SixCharactersAreEnoughForAPassword)
{
    EXPECT_EQ(signUp("six@example.org", "abcdef").status, 200);
    // Six two-byte characters, 12 bytes in all. With the five-character rows of the table above,
    // this pins the limit from both sides: five are refused and six accepted, whether plain or
    // accented.
    EXPECT_EQ(signUp("six-accented@example.org", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9").status, 200);
}

TEST_P(AccountServiceTest, SeveralProblemsAreReportedTogether)
{
    Answer answer = server.call("signUp", json::object());

    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.errorCode(), "InvalidArguments");
    // Comparing vectors also fixes the order: the e-mail problem is listed before the password
    // problem.
    EXPECT_EQ(answer.innerCodes(), (std::vector<std::string>{"MissingEmail", "MissingPassword"}));
}

TEST_P(AccountServiceTest, RacingSignUpsForOneAddressMakeOneAccount)
{
    // One slot per thread, sized before any thread starts. Each racer writes only its own element
    // and the vector never grows meanwhile, so no lock is needed.
    std::vector<int> statuses(6);
    std::vector<std::thread> racers;
    // The index is captured by value because the loop changes it while earlier threads are still
    // running; the rest is captured by reference. The racers call signUp and not signedUp, since
    // most of them are meant to be refused.
    for (std::size_t i = 0; i < statuses.size(); ++i)
        racers.emplace_back([&, i] { statuses[i] = signUp("racer@example.org").status; });
    // All threads must be joined before the statuses are read, and before the vectors they refer
    // to go out of scope.
    for (auto& racer : racers)
        racer.join();

    // One 200 and five 409 add up to the six racers, so nobody may get a server error either:
    // losing the race has to look like an ordinary address in use.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), 5);
}

// --- Signing in --------------------------------------------------------------

TEST_P(AccountServiceTest, SignInWithTheRightPasswordOpensANewSession)
{
    Session first = signedUp("cook@example.org");

    // Signs in with another letter case than at sign-up; the equal user ids below show that it
    // found the same account.
    Answer answer = signIn("COOK@example.org", password);

    ASSERT_EQ(answer.status, 200) << answer.body;
    Session second = Session::from(answer);
    EXPECT_EQ(second.userId, first.userId);
    EXPECT_NE(second.idToken, first.idToken);
    EXPECT_EQ(getUser(first).status, 200) << "an earlier session stays open";
}

TEST_P(AccountServiceTest, AWrongPasswordGetsTheSameAnswerHoweverCloseItWas)
{
    signedUp("cook@example.org");

    // The three guesses differ from the password in the last character, in nearly everything, and
    // by a missing last character. The one-letter guess is below the minimum length for new
    // passwords, yet it must be answered as wrong and not as weak.
    Answer nearMiss = signIn("cook@example.org", "grill-master-43");
    Answer farOff = signIn("cook@example.org", "x");
    Answer prefix = signIn("cook@example.org", "grill-master-4");

    EXPECT_EQ(nearMiss.status, 401);
    EXPECT_EQ(nearMiss.errorCode(), "WrongPassword");
    // Whole bodies are compared, not just codes, so any detail that depended on the guess would
    // show up as a difference.
    EXPECT_EQ(farOff.body, nearMiss.body);
    EXPECT_EQ(prefix.body, nearMiss.body);
}

TEST_P(AccountServiceTest, SignInWithAnUnknownAddressIsUserNotFound)
{
    // The store holds an account with this very password, so the lookup must fail on the address
    // and not because there are no accounts at all.
    signedUp("cook@example.org");

    Answer answer = signIn("baker@example.org", password);

    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.errorCode(), "UserNotFound");
}

TEST_P(AccountServiceTest, TenFailedSignInsAMinuteFromOneAddressLockItOutForTheRestOfIt)
{
    signedUp("cook@example.org");
    // The second account signs in from the same client during the lock, which shows that failures
    // are counted per account address and not per caller.
    signedUp("baker@example.org");

    // With a step of 5 s before each attempt, the failures fall at 5, 10 and so on up to 50 s on
    // the server's clock. All ten lie within one minute, and the tenth is still answered with
    // WrongPassword; only the attempt after it meets the lock.
    for (int attempt = 1; attempt <= 10; ++attempt) {
        server.advanceClock(5);
        EXPECT_EQ(signIn("cook@example.org", "wrong-" + std::to_string(attempt)).errorCode(), "WrongPassword")
            << attempt;
    }
    Answer locked = signIn("cook@example.org", password);
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(locked.errorCode(), "TooManyRequests") << "the right password does not help while locked";
    EXPECT_EQ(signIn("baker@example.org", password).status, 200) << "other accounts are not locked";

    // The first failure leaves the window 60 s after it happened, and with
    // it the account drops below the limit.
    server.advanceClock(14);
    // The clock stands at 64 s, so the failure from 5 s is 59 s old and still counts: ten
    // failures, still locked.
    EXPECT_EQ(signIn("cook@example.org", password).errorCode(), "TooManyRequests");
    server.advanceClock(1);
    // At 65 s the first failure is 60 s old and drops out, leaving nine. This also shows that the
    // attempts refused at 50 and 64 s were not counted as failures, or the account would still be
    // at the limit.
    EXPECT_EQ(signIn("cook@example.org", password).status, 200);
}

// --- Verification by mail -----------------------------------------------------

TEST_P(AccountServiceTest, TheVerificationMailIsAnEmlFileWhoseLinkVerifiesTheAddress)
{
    Session session = signedUp("cook@example.org");

    Answer sent = server.call("sendVerification", {{"idToken", session.idToken}});
    ASSERT_EQ(sent.status, 200) << sent.body;

    auto files = server.outboxFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].ends_with("-verify.eml")) << files[0];
    const std::string mail = server.readOutboxFile(files[0]);
    // The search includes the CRLF, so the header must end right after the address and use mail
    // line endings.
    EXPECT_NE(mail.find("To: cook@example.org\r\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find("Subject: Verify your e-mail address for Brazzly\r\n"), std::string::npos);
    EXPECT_NE(mail.find("\r\n\r\n"), std::string::npos) << "headers end with a blank line";
    const std::string link = server.newestLink("verify");
    // The link must start with this server's own service URL; otherwise the request below would
    // not reach the server under test.
    ASSERT_TRUE(link.starts_with(server.serviceUrl() + "/verify?code=")) << link;

    Answer page = server.get(link);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.contentType.starts_with("text/html"));
    // Read with the session opened before the link was followed: the change is visible at once,
    // without a new sign-in.
    EXPECT_EQ(getUser(session).json["user"]["emailVerified"], true);

    EXPECT_EQ(server.get(link).status, 400) << "a used link does nothing more";
}

TEST_P(AccountServiceTest, AVerificationLinkStopsWorkingAfterADay)
{
    Session session = signedUp("cook@example.org");
    ASSERT_EQ(server.call("sendVerification", {{"idToken", session.idToken}}).status, 200);
    const std::string link = server.newestLink("verify");

    // 86,401 s, one second more than a day.
    server.advanceClock(24 * 3600 + 1);

    EXPECT_EQ(server.get(link).status, 400);
    // The idToken from sign-up lives 3600 s and has expired by now as well, so reading the user
    // takes a new sign-in.
    Session again = Session::from(signIn("cook@example.org", password));
    EXPECT_EQ(getUser(again).json["user"]["emailVerified"], false);
}

TEST_P(AccountServiceTest, MadeUpLinkCodesAreRefused)
{
    // Covers a code that is absent, empty, short, and long but never issued. The last path tries a
    // made-up code on the reset page, which must refuse it just as the verification page does.
    for (const char* path : {"/auth/verify", "/auth/verify?code=", "/auth/verify?code=abc",
                             "/auth/verify?code=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                             "/auth/reset?code=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}) {
        EXPECT_EQ(server.get(path).status, 400) << path;
    }
}

// --- Password reset -----------------------------------------------------------

TEST_P(AccountServiceTest, TheResetFormSetsANewPasswordAndEndsEverySession)
{
    Session session = signedUp("cook@example.org");
    ASSERT_EQ(server.call("sendPasswordReset", {{"email", "cook@example.org"}}).status, 200);
    const std::string link = server.newestLink("reset");
    ASSERT_TRUE(link.starts_with(server.serviceUrl() + "/reset?code=")) << link;
    // The code is whatever follows "code=", five characters further on. It is the last thing in
    // the link, so the rest of the string can be taken as it is.
    const std::string code = link.substr(link.find("code=") + 5);

    // Opening the form must not use up the code, since the posts below still need it.
    Answer form = server.get(link);
    ASSERT_EQ(form.status, 200);
    EXPECT_NE(form.body.find("<form method=\"post\" action=\"/auth/reset\">"), std::string::npos) << form.body;
    // The form has to carry the code in a field of its own, because the post goes to /auth/reset
    // without the link's query.
    EXPECT_NE(form.body.find("name=\"code\" value=\"" + code + "\""), std::string::npos);

    // A refused password must leave the code usable: the next post sends the same code and is
    // expected to succeed.
    Answer tooShort = server.post("/auth/reset", "code=" + code + "&password=abcde", "application/x-www-form-urlencoded");
    EXPECT_EQ(tooShort.status, 400);
    EXPECT_NE(tooShort.body.find("at least 6 characters"), std::string::npos) << "the form comes back with why";

    // The %20 stands for a blank in a form body. The sign-in with "new password" below shows that
    // it was decoded before the password was hashed.
    Answer changed =
        server.post("/auth/reset", "code=" + code + "&password=new%20password", "application/x-www-form-urlencoded");
    ASSERT_EQ(changed.status, 200) << changed.body;

    EXPECT_EQ(signIn("cook@example.org", password).errorCode(), "WrongPassword");
    EXPECT_EQ(signIn("cook@example.org", "new password").status, 200);
    // The session dates from before the reset. Its idToken has not run out, as the clock was never
    // moved, so the reset itself must have ended it.
    EXPECT_EQ(getUser(session).errorCode(), "InvalidToken");
    EXPECT_EQ(server.post("/auth/reset", "code=" + code + "&password=third-password",
                          "application/x-www-form-urlencoded")
                  .status,
              400)
        << "the code works once";
    // The 400 above would not rule out that the password was changed all the same; this sign-in
    // does.
    EXPECT_EQ(signIn("cook@example.org", "third-password").errorCode(), "WrongPassword");
}

TEST_P(AccountServiceTest, AResetLinkStopsWorkingAfterAnHour)
{
    signedUp("cook@example.org");
    ASSERT_EQ(server.call("sendPasswordReset", {{"email", "cook@example.org"}}).status, 200);
    const std::string link = server.newestLink("reset");
    const std::string code = link.substr(link.find("code=") + 5);

    // 3601 s, one second past the hour. Both the form and the post are tried below, because a
    // client can post a code without ever opening the form.
    server.advanceClock(3600 + 1);

    EXPECT_EQ(server.get(link).status, 400);
    EXPECT_EQ(server.post("/auth/reset", "code=" + code + "&password=new-password", "application/x-www-form-urlencoded")
                  .status,
              400);
    // The old password still works, so neither asking for a reset nor the late post changed the
    // account.
    EXPECT_EQ(signIn("cook@example.org", password).status, 200);
}

TEST_P(AccountServiceTest, AResetForAnUnknownOrBadAddressIsRefused)
{
    EXPECT_EQ(server.call("sendPasswordReset", {{"email", "nobody@example.org"}}).errorCode(), "UserNotFound");
    EXPECT_EQ(server.call("sendPasswordReset", {{"email", ""}}).errorCode(), "MissingEmail");
    EXPECT_EQ(server.call("sendPasswordReset", {{"email", "nobody"}}).errorCode(), "InvalidEmail");
    // None of the three refused requests may have written a mail.
    EXPECT_TRUE(server.outboxFiles().empty());
}

// --- Sessions -------------------------------------------------------------------

TEST_P(AccountServiceTest, IdTokensExpireAfterAnHourAndRefreshTokensRenewThemOnce)
{
    Session session = signedUp("cook@example.org");

    // One second past the 3600 s that sign-up reports as expiresIn. The refresh token has to
    // outlive the idToken, or the renewal below could not work.
    server.advanceClock(3600 + 1);
    EXPECT_EQ(getUser(session).errorCode(), "InvalidToken");

    Answer renewed = server.call("refresh", {{"refreshToken", session.refreshToken}});
    ASSERT_EQ(renewed.status, 200) << renewed.body;
    Session next = Session::from(renewed);
    EXPECT_EQ(next.userId, session.userId);
    EXPECT_EQ(getUser(next).status, 200);
    // Moves past the time in which a replaced refresh token is still tolerated. Without this step
    // the check below would depend on that grace time.
    server.advanceClock(5 * 60);
    EXPECT_EQ(server.call("refresh", {{"refreshToken", session.refreshToken}}).errorCode(), "InvalidToken")
        << "a refresh token is replaced when used; the old one is refused after its grace time";

    // 30 days and one second, on top of the five minutes already passed since the renewal.
    server.advanceClock(30 * 24 * 3600 + 1);
    EXPECT_EQ(server.call("refresh", {{"refreshToken", next.refreshToken}}).errorCode(), "InvalidToken");
}

TEST_P(AccountServiceTest, TokenFieldsThatAreNotOursAreInvalid)
{
    signedUp("cook@example.org");
    // An empty token, a very short one, one of the real length of 43, one a character too long,
    // and one of the right length that ends in "!". All of them get InvalidToken, even the empty
    // one, which is not reported as a missing field.
    for (const std::string& token : {std::string(), std::string("x"), std::string(43, 'A'), std::string(44, 'A'),
                                     std::string(42, 'A') + "!"}) {
        EXPECT_EQ(server.call("getUser", {{"idToken", token}}).errorCode(), "InvalidToken") << token;
        EXPECT_EQ(server.call("refresh", {{"refreshToken", token}}).errorCode(), "InvalidToken") << token;
    }
}

TEST_P(AccountServiceTest, TheDisplayNameIsStoredAndChecked)
{
    Session session = signedUp("cook@example.org");

    Answer named = server.call("updateProfile", {{"idToken", session.idToken}, {"displayName", "Big Al"}});
    ASSERT_EQ(named.status, 200) << named.body;
    EXPECT_EQ(getUser(session).json["user"]["displayName"], "Big Al");

    // A line break inside the name is refused, as it is in an e-mail address.
    EXPECT_EQ(server.call("updateProfile", {{"idToken", session.idToken}, {"displayName", "Al\nBcc"}}).errorCode(),
              "InvalidDisplayName");
    EXPECT_EQ(server.call("updateProfile", {{"idToken", session.idToken}, {"displayName", std::string(257, 'a')}})
                  .errorCode(),
              "FieldTooLong");
    // Reads the name back after both refusals, to show that neither replaced nor cut the stored
    // one.
    EXPECT_EQ(getUser(session).json["user"]["displayName"], "Big Al");
}

// --- Re-authentication and deletion ---------------------------------------------

TEST_P(AccountServiceTest, ReauthenticationChecksTheCredentialsOfTheSignedInUser)
{
    Session cook = signedUp("cook@example.org");
    signedUp("baker@example.org", "baker-password");

    // The idToken is cook's in every call; only the credentials vary. The refused calls must leave
    // that token working, since the last, successful call uses it again.
    auto reauthenticate = [&](const std::string& email, const std::string& secret) {
        return server.call("reauthenticate", {{"idToken", cook.idToken}, {"email", email}, {"password", secret}});
    };
    EXPECT_EQ(reauthenticate("cook@example.org", "wrong-one").errorCode(), "WrongPassword");
    // Baker's credentials are correct in themselves. They are refused because the account they
    // belong to is not the one behind the idToken.
    EXPECT_EQ(reauthenticate("baker@example.org", "baker-password").errorCode(), "UserMismatch");
    EXPECT_EQ(reauthenticate("nobody@example.org", password).errorCode(), "UserNotFound");

    Answer fresh = reauthenticate("cook@example.org", password);
    ASSERT_EQ(fresh.status, 200) << fresh.body;
    EXPECT_EQ(Session::from(fresh).userId, cook.userId);
    EXPECT_EQ(getUser(cook).errorCode(), "InvalidToken") << "the session's tokens were replaced";
}

TEST_P(AccountServiceTest, DeletionNeedsARecentPasswordCheckAndRemovesTheAccount)
{
    Session session = signedUp("cook@example.org");

    // 301 s, one second more than five minutes. The idToken is valid for an hour, so the refusal
    // is a 403 that asks for a new password check and not an InvalidToken.
    server.advanceClock(5 * 60 + 1);
    Answer stale = server.call("deleteAccount", {{"idToken", session.idToken}});
    EXPECT_EQ(stale.status, 403);
    EXPECT_EQ(stale.errorCode(), "RequiresRecentLogin");

    // The new session must be used from here on, because reauthentication replaces the tokens of
    // the old one.
    Session fresh = Session::from(server.call(
        "reauthenticate", {{"idToken", session.idToken}, {"email", "cook@example.org"}, {"password", password}}));
    Answer deleted = server.call("deleteAccount", {{"idToken", fresh.idToken}});
    ASSERT_EQ(deleted.status, 200) << deleted.body;

    EXPECT_EQ(signIn("cook@example.org", password).errorCode(), "UserNotFound");
    EXPECT_EQ(getUser(fresh).errorCode(), "InvalidToken");
    EXPECT_EQ(server.call("refresh", {{"refreshToken", fresh.refreshToken}}).errorCode(), "InvalidToken");
    // This has to come last: it creates the account again, after which the sign-in above would no
    // longer answer UserNotFound.
    EXPECT_EQ(signUp("cook@example.org").status, 200) << "the address is free again";
}

// --- What the service refuses -------------------------------------------------------

TEST_P(AccountServiceTest, UnreadableRequestsAreRefusedAsAWhole)
{
    struct Case {
        const char* what;
        std::string body;
        const char* contentType;
        int status;
        const char* code;
    };
    // These bodies fail before any field is judged, hence a number as e-mail is MalformedRequest
    // and not InvalidEmail. In the forms, %zz is not a hexadecimal escape and %00 decodes to a NUL
    // character. The oversized row is well-formed JSON, so only its length of over 20,000 bytes
    // can be the reason for the 413.
    const std::vector<Case> cases = {
        {"cut-off JSON", R"({"email": "cook@example.org", "password": )", "application/json", 400, "MalformedRequest"},
        {"not JSON", "email=cook@example.org", "application/json", 400, "MalformedRequest"},
        {"JSON array", R"(["cook@example.org"])", "application/json", 400, "MalformedRequest"},
        {"number as e-mail", R"({"email": 5, "password": "grill-master-42"})", "application/json", 400,
         "MalformedRequest"},
        {"bad form escape", "email=cook%zz&password=grill-master-42", "application/x-www-form-urlencoded", 400,
         "MalformedRequest"},
        {"NUL in a form", "email=cook%00@example.org&password=grill-master-42", "application/x-www-form-urlencoded",
         400, "MalformedRequest"},
        {"plain text", "cook@example.org", "text/plain", 415, "UnsupportedContentType"},
        {"oversized body", "{\"email\": \"" + std::string(20000, 'a') + "\"}", "application/json", 413,
         "RequestTooLarge"},
    };
    for (const Case& c : cases) {
        // Sent with post and not with call, because the body must arrive exactly as written,
        // broken syntax and all, with a content type of the row's choosing.
        Answer answer = server.post("/auth/signUp", c.body, c.contentType);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
        EXPECT_EQ(answer.errorCode(), c.code) << c.what;
    }
    EXPECT_EQ(signIn("cook@example.org", password).errorCode(), "UserNotFound");
}

TEST_P(AccountServiceTest, FormsAndJsonCarryTheSameFields)
{
    // The %40 decodes to "@". The account made through the form is then opened with fields given
    // as JSON, so both ways must have stored and read the same address and password.
    Answer created = server.post("/auth/signUp", "email=cook%40example.org&password=grill-master-42",
                                 "application/x-www-form-urlencoded");
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_EQ(signIn("cook@example.org", password).status, 200);
}

TEST_P(AccountServiceTest, RoutesAnswerOnlyTheirOwnMethod)
{
    // A known path with the wrong method is told apart from an unknown path, which gets a 404
    // below.
    EXPECT_EQ(server.get("/auth/signIn").errorCode(), "MethodNotAllowed");
    EXPECT_EQ(server.post("/auth/health", "{}", "application/json").errorCode(), "MethodNotAllowed");
    EXPECT_EQ(server.get("/auth/nothing-here").status, 404);
    Answer health = server.get("/auth/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.json["status"], "ok");
}

// --- Secrets stay secret ------------------------------------------------------------------

TEST_P(AccountServiceTest, NoLogLineHoldsAPasswordATokenALinkCodeOrAnAddress)
{
    const std::string email = "cook@example.org";
    Session session = signedUp(email);
    // From here on most answers are ignored on purpose: the steps only have to make the service
    // log something while it handles a secret.
    signIn(email, "a-wrong-password");
    server.call("sendVerification", {{"idToken", session.idToken}});
    const std::string verifyLink = server.newestLink("verify");
    server.get(verifyLink);
    server.call("sendPasswordReset", {{"email", email}});
    const std::string resetLink = server.newestLink("reset");
    const std::string resetCode = resetLink.substr(resetLink.find("code=") + 5);
    server.get(resetLink);
    server.post("/auth/reset", "code=" + resetCode + "&password=brand-new-secret", "application/x-www-form-urlencoded");
    // The reset ended the first session, so a new sign-in supplies tokens for the refresh. Both
    // sessions are searched for below.
    Session later = Session::from(signIn(email, "brand-new-secret"));
    server.call("refresh", {{"refreshToken", later.refreshToken}});

    const std::vector<std::string> lines = server.logLines();
    ASSERT_FALSE(lines.empty());
    // The address is on the list too: log lines may name a user by id but not by e-mail address.
    const std::vector<std::string> secrets = {password,
                                              "a-wrong-password",
                                              "brand-new-secret",
                                              session.idToken,
                                              session.refreshToken,
                                              later.idToken,
                                              later.refreshToken,
                                              verifyLink.substr(verifyLink.find("code=") + 5),
                                              resetCode,
                                              email};
    // Searching for an empty string succeeds at position 0, so a token or code that came back
    // empty fails this test instead of passing unnoticed.
    for (const std::string& line : lines)
        for (const std::string& secret : secrets)
            EXPECT_EQ(line.find(secret), std::string::npos) << "\"" << line << "\" holds a secret";
    // The lines that were written still say what happened.
    auto mentions = [&](const std::string& part) {
        return std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.find(part) != std::string::npos; });
    };
    // Without these checks a service that logged next to nothing would pass. They also fix what a
    // line may hold: the user id, the route and the status.
    EXPECT_TRUE(mentions("account created: user " + session.userId));
    EXPECT_TRUE(mentions("wrong password: user " + session.userId));
    EXPECT_TRUE(mentions("POST /auth/signIn 401"));
}

TEST_P(AccountServiceTest, TheDatabaseHoldsNoPasswordOrTokenInTheClear)
{
    Session session = signedUp("cook@example.org");
    // The reset request makes the service keep something for a mailed code, so the search below
    // covers link codes as well as the password and the session tokens.
    ASSERT_EQ(server.call("sendPasswordReset", {{"email", "cook@example.org"}}).status, 200);
    const std::string link = server.newestLink("reset");

    // On SQLite fresh rows may still be in the write-ahead log rather than
    // the file.
    const std::string bytes = server.storedText();
    ASSERT_FALSE(bytes.empty());
    for (const std::string& secret :
         {std::string(password), session.idToken, session.refreshToken, link.substr(link.find("code=") + 5)})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    EXPECT_NE(bytes.find("$argon2id$"), std::string::npos) << "the password is stored as an argon2id hash";
    // The address is stored readable, so finding it proves that the search would also have found a
    // secret stored in the clear.
    EXPECT_NE(bytes.find("cook@example.org"), std::string::npos) << "the search looked at the rows themselves";
}

// --- The outbox page ---------------------------------------------------------------------

TEST_P(AccountServiceTest, TheOutboxPageListsMailsWithTheirLinksAndEscapesWhatItShows)
{
    // The apostrophe and the ampersand are allowed in the local part of an address but are special
    // in HTML, so this valid address shows whether a page escapes it.
    const std::string email = "o'neil&sons@example.org";
    Session session = signedUp(email);
    ASSERT_EQ(server.call("sendVerification", {{"idToken", session.idToken}}).status, 200);
    const std::string link = server.newestLink("verify");

    Answer page = server.get("/auth/outbox");
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<a href=\"" + link + "\">"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("o&#39;neil&amp;sons@example.org"), std::string::npos);
    EXPECT_EQ(page.body.find(email), std::string::npos) << "the address is shown escaped only";

    Answer listing = server.get("/auth/outbox.json");
    ASSERT_EQ(listing.status, 200);
    ASSERT_EQ(listing.json["mails"].size(), 1u);
    // In JSON the address must come back as it is; HTML escapes here would hand the reader a
    // different address.
    EXPECT_EQ(listing.json["mails"][0]["to"], email);
    EXPECT_EQ(listing.json["mails"][0]["links"][0], link);

    // Sent only after the listing was checked for exactly one mail. The reset form shows the
    // address as well, so it is held to the same escaping.
    ASSERT_EQ(server.call("sendPasswordReset", {{"email", email}}).status, 200);
    Answer form = server.get(server.newestLink("reset"));
    EXPECT_NE(form.body.find("o&#39;neil&amp;sons@example.org"), std::string::npos);
    EXPECT_EQ(form.body.find(email), std::string::npos);
}

// gtest runs a TEST_P only for the parameter values its suite is instantiated with, so the tests
// above get their backends here. The plain TESTs below stay outside of this and run once.
BRAZZLY_ON_EACH_BACKEND(AccountServiceTest);

TEST(AccountServiceOutbox, WithoutDevelopmentModeMailsAreWrittenButNotListed)
{
    // The options are filled by position, so adding or reordering their members changes what these
    // values mean. The leading false turns development mode off.
    TestAccountServer server({false, {4, 16}, nullptr});
    Session session = Session::from(
        server.call("signUp", {{"email", "cook@example.org"}, {"password", password}}));
    ASSERT_EQ(server.call("sendVerification", {{"idToken", session.idToken}}).status, 200);

    EXPECT_EQ(server.outboxFiles().size(), 1u);
    // Both forms of the listing answer 404, as if the route did not exist, although the mail file
    // was written.
    EXPECT_EQ(server.get("/auth/outbox").status, 404);
    EXPECT_EQ(server.get("/auth/outbox.json").status, 404);
    EXPECT_EQ(server.get(server.newestLink("verify")).status, 200) << "the links themselves still work";
}

TEST(AccountServiceOutbox, IsServedOnlyWhenAskedForAndNeverOffLoopback)
{
    struct Case {
        const char* host;
        bool development;
        bool opens;
        // Looked at only when the service opens; the rows that refuse to open carry 0 as a filler.
        int outboxStatus;
    };
    // Development mode together with a host that is not loopback must keep the service from
    // opening at all. The last row has the same outside host without the flag: the service opens,
    // but the outbox is a 404.
    for (const Case& c : std::vector<Case>{{"127.0.0.1", false, true, 404},
                                           {"127.0.0.1", true, true, 200},
                                           {"::1", true, true, 200},
                                           {"0.0.0.0", true, false, 0},
                                           {"192.168.1.20", true, false, 0},
                                           {"192.168.1.20", false, true, 404}}) {
        std::string folder = (std::filesystem::temp_directory_path() / "brazzly-outbox-XXXXXX").string();
        // mkdtemp writes the generated name over the six X characters in place, so it needs a
        // writable buffer, and afterwards folder holds the real path. An ASSERT may leave here,
        // since no folder exists yet to clean up.
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        AccountService::Settings settings;
        settings.dataFolder = folder;
        settings.publicUrl = "http://127.0.0.1:1";
        settings.listenHost = c.host;
        settings.developmentMode = c.development;
        settings.passwordCost = PasswordCost::cheapForTestsOnly;
        settings.log = [](const std::string&) {};
        auto service = AccountService::open(std::move(settings));
        // EXPECT and not ASSERT, so that a failing row still reaches the removal of its folder and
        // the remaining rows are tried.
        EXPECT_EQ(service.ok(), c.opens) << c.host << (c.development ? " with" : " without") << " the flag";
        if (service.ok()) {
            AccountRequest request{"GET", "/auth/outbox", {}, "", "", "127.0.0.1"};
            // The request is handed straight to the service instead of going through a socket, so
            // the test does not need to connect to the hosts it names.
            EXPECT_EQ((*service)->handle(request).status, c.outboxStatus) << c.host;
        }
        std::filesystem::remove_all(folder);
    }
}

TEST(AccountServiceOutbox, KnowsTheLoopbackHosts)
{
    struct Case {
        const char* host;
        bool loopback;
    };
    for (const Case& c : std::vector<Case>{{"127.0.0.1", true},
                                           {"127.0.1.1", true},
                                           {"127.255.255.254", true},
                                           {"localhost", true},
                                           {"::1", true},
                                           {"::ffff:127.0.0.1", true},
                                           {"0.0.0.0", false},
                                           {"::", false},
                                           {"128.0.0.1", false},
                                           {"::2", false},
                                           {"192.168.1.20", false},
                                           {"127.example.invalid", false},
                                           {"", false}}) {
        EXPECT_EQ(AccountService::isLoopbackHost(c.host), c.loopback) << c.host;
    }
}

} // namespace
} // namespace server::accounts
