// The platform account client against the real account service on a
// loopback port, through libcurl and the frame loop.

#include "tests/server/accounts/TestAccountServer.h"

#include "platform/auth/AuthClient.h"
#include "platform/auth/DependencyStatus.h"
#include "platform/net/HttpClient.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/DebugLogCapture.h"
#include "platform/runtime/Runtime.h"
#include "platform/secure/SecureCredentialStore.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using server::accounts::test::TestAccountServer;

// The sign-ups use this text, and so do the sign-ins meant to succeed. The wrong-password case
// differs from it only in the last digit, 43 for 42. One test also searches the logs for it, so it
// has to stay a string that no log line would contain by chance.
constexpr const char* password = "grill-master-42";

// Continuations are registered together with a Component; this empty one fills that place for the
// tests.
struct Owner : Component {};

// Keeps the order and any repeats of the result's errors, so comparing with an expected list
// checks codes, count and order at once. A result without errors gives an empty list and fails
// against any expected code.
std::vector<std::string> codesOf(const AuthResult& result)
{
    std::vector<std::string> codes;
    for (const AuthError& error : result.errors)
        codes.push_back(error.code);
    return codes;
}

// A loopback port where nothing listens: bound once, then closed.
int closedPort()
{
    int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which asks the kernel for any free one. The number is therefore known
    // only after bind and has to be read back with getsockname before the socket is closed.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socketFd);
    // The port is in network byte order. Without the conversion a little-endian machine would read
    // 8080 (0x1F90) as 36895 (0x901F).
    return ntohs(address.sin_port);
}

class AuthClientEndToEnd : public ::testing::Test {
protected:
    // Drives the frame loop until the task has its answer, since the calling thread is also the
    // one that runs the frames. The limit of 4000 rounds with a pause of 500 microseconds each
    // gives the service at least two seconds of real time, while the runtime sees about 67 seconds
    // of frame time.
    AuthResult finish(const AuthTask& task)
    {
        for (int frame = 0; frame < 4000 && !task.isDone(); ++frame) {
            runtime.frame(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        // An ASSERT cannot be used in a function that returns a value, so a timeout is recorded
        // here and the caller still receives whatever result the task holds.
        EXPECT_TRUE(task.isDone()) << "no answer in time";
        return task.result();
    }

    // The server goes last, so curl's kept-alive connections close first.
    TestAccountServer server;
    Runtime runtime;
    HttpClient http;
    Owner owner;
    // Members are built in order of declaration, so this one stays below http and server, which
    // its initialiser reads.
    AuthClient auth{http, server.serviceUrl()};
};

TEST_F(AuthClientEndToEnd, SignUpVerifyByTheMailedLinkAndSeeItAfterAReload)
{
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::thread::id> callers;
    int stateCalls = 0;
    // Both listeners are added before the sign-up, so its notifications are counted from the first
    // one.
    auth.addAuthStateListener([&](AuthClient&) {
        ++stateCalls;
        callers.push_back(std::this_thread::get_id());
    });
    auth.addIdTokenListener([&](AuthClient&) { callers.push_back(std::this_thread::get_id()); });

    AuthTask created = auth.createUser("cook@example.org", password);
    created.continueWith(owner, [&](const AuthResult&) { callers.push_back(std::this_thread::get_id()); });
    ASSERT_TRUE(finish(created).isCompleted());

    EXPECT_EQ(stateCalls, 1);
    // One entry each from the state listener, the ID token listener and the continuation. A fourth
    // would mean that something was notified twice.
    ASSERT_EQ(callers.size(), 3u);
    for (auto caller : callers)
        EXPECT_EQ(caller, mainThread) << "listeners and continuations run on the main thread";
    ASSERT_TRUE(auth.currentUser().has_value());
    EXPECT_EQ(auth.currentUser()->email, "cook@example.org");
    EXPECT_FALSE(auth.currentUser()->emailVerified);

    ASSERT_TRUE(finish(auth.sendEmailVerification()).isCompleted());
    const std::string link = server.newestLink("verify");
    ASSERT_FALSE(link.empty());
    // Opens the link as a browser would, outside the client, so the client has no way of noticing
    // the change by itself.
    EXPECT_EQ(server.get(link).status, 200);
    EXPECT_FALSE(auth.currentUser()->emailVerified) << "only a reload tells the client";

    ASSERT_TRUE(finish(auth.reloadUser()).isCompleted());
    EXPECT_TRUE(auth.currentUser()->emailVerified);

    ASSERT_TRUE(finish(auth.updateDisplayName("Big Al")).isCompleted());
    EXPECT_EQ(auth.currentUser()->displayName, "Big Al");
}

TEST_F(AuthClientEndToEnd, TheServicesRefusalsArriveWithTheirCodeNames)
{
    // The account has to exist for the address-in-use and wrong-password rows. Signing out
    // afterwards makes the last check meaningful: a user found there could only come from a call
    // that should have been refused.
    ASSERT_TRUE(finish(auth.createUser("cook@example.org", password)).isCompleted());
    auth.signOut();

    struct Case {
        const char* what;
        AuthTask task;
        std::vector<std::string> codes;
    };
    // All seven calls are made while the list is filled, before the first is waited for. Several
    // can be under way together, and each task must still end with its own errors.
    std::vector<Case> cases;
    cases.push_back({"address in use", auth.createUser("cook@example.org", "other-password"), {"EmailAlreadyInUse"}});
    cases.push_back({"unknown user", auth.signIn("baker@example.org", password), {"UserNotFound"}});
    cases.push_back({"wrong password", auth.signIn("cook@example.org", "grill-master-43"), {"WrongPassword"}});
    cases.push_back({"malformed address", auth.createUser("cook", password), {"InvalidEmail"}});
    // Three spaces count as a malformed address, while the empty string in the next row counts as
    // a missing one.
    cases.push_back({"blank address", auth.signIn("   ", password), {"InvalidEmail"}});
    cases.push_back({"empty address", auth.sendPasswordReset(""), {"MissingEmail"}});
    // One refusal can carry several codes; the address is reported before the password, and the
    // comparison depends on that order.
    cases.push_back({"nothing given", auth.createUser("", ""), {"MissingEmail", "MissingPassword"}});
    for (Case& c : cases) {
        AuthResult result = finish(c.task);
        EXPECT_TRUE(result.isFailed()) << c.what;
        EXPECT_EQ(codesOf(result), c.codes) << c.what;
    }
    EXPECT_FALSE(auth.currentUser().has_value());
}

TEST_F(AuthClientEndToEnd, DeletionAfterAFreshPasswordCheckRemovesTheAccount)
{
    ASSERT_TRUE(finish(auth.createUser("cook@example.org", password)).isCompleted());
    // Ten minutes make the password check too old for a deletion but leave the ID token valid,
    // which another test expires by moving the clock 3601 seconds. The refusal is therefore about
    // the age of the sign-in.
    server.advanceClock(10 * 60);

    AuthResult stale = finish(auth.deleteUser());
    EXPECT_EQ(codesOf(stale), std::vector<std::string>{"RequiresRecentLogin"});
    // A refused deletion must not sign the user out.
    ASSERT_TRUE(auth.currentUser().has_value());

    ASSERT_TRUE(finish(auth.reauthenticate("cook@example.org", password)).isCompleted());
    ASSERT_TRUE(finish(auth.deleteUser()).isCompleted());
    EXPECT_FALSE(auth.currentUser().has_value());

    // UserNotFound, where a surviving account with this password would have let the user in.
    EXPECT_EQ(codesOf(finish(auth.signIn("cook@example.org", password))), std::vector<std::string>{"UserNotFound"});
}

TEST_F(AuthClientEndToEnd, AResetMailLetsTheUserChooseANewPassword)
{
    ASSERT_TRUE(finish(auth.createUser("cook@example.org", password)).isCompleted());
    auth.signOut();

    ASSERT_TRUE(finish(auth.sendPasswordReset("cook@example.org")).isCompleted());
    const std::string link = server.newestLink("reset");
    // The text "code=" has five characters, so the copy starts right behind it: a link ending in
    // "code=abc" gives "abc". It runs to the end of the link, so the code has to be the last
    // parameter.
    const std::string code = link.substr(link.find("code=") + 5);
    ASSERT_EQ(server.post("/auth/reset", "code=" + code + "&password=smoky-ribs-7", "application/x-www-form-urlencoded")
                  .status,
              200);

    // The old password is tried first to show that the reset replaced it and did not merely add a
    // second one.
    EXPECT_EQ(codesOf(finish(auth.signIn("cook@example.org", password))), std::vector<std::string>{"WrongPassword"});
    EXPECT_TRUE(finish(auth.signIn("cook@example.org", "smoky-ribs-7")).isCompleted());
}

TEST_F(AuthClientEndToEnd, AnIdTokenTheServiceHasExpiredIsRenewedWithoutTheUserNoticing)
{
    ASSERT_TRUE(finish(auth.createUser("cook@example.org", password)).isCompleted());
    const std::string firstToken = finish(auth.getIdToken()).idToken;
    int tokenCalls = 0;
    // Added after the sign-up has finished, so that only the renewal is counted.
    auth.addIdTokenListener([&](AuthClient&) { ++tokenCalls; });

    // Only the service's clock moves: the client learns of the expiry from
    // its answer.
    server.advanceClock(3600 + 1);
    // The single call has to complete although its token has expired: the client renews the token
    // and gets the user's data within the same task.
    EXPECT_TRUE(finish(auth.reloadUser()).isCompleted());

    EXPECT_EQ(tokenCalls, 1);
    const std::string secondToken = finish(auth.getIdToken()).idToken;
    EXPECT_FALSE(secondToken.empty());
    EXPECT_NE(secondToken, firstToken);
}

TEST_F(AuthClientEndToEnd, TheDependencyCheckAsksTheServicesHealth)
{
    AuthResult healthy = finish(auth.checkDependencies());
    EXPECT_EQ(healthy.dependencyStatus, DependencyStatus::available);

    // Nothing accepts the connection here, so there is no HTTP answer at all and the status is
    // unreachable.
    AuthClient nowhere(http, "http://127.0.0.1:" + std::to_string(closedPort()) + "/auth");
    AuthResult unreachable = finish(nowhere.checkDependencies());
    EXPECT_EQ(unreachable.dependencyStatus, DependencyStatus::unreachable);

    // This time a server does answer, but not as a healthy account service under that prefix,
    // which counts as unavailable.
    AuthClient wrongPrefix(http, server.baseUrl() + "/elsewhere");
    AuthResult notThere = finish(wrongPrefix.checkDependencies());
    EXPECT_EQ(notThere.dependencyStatus, DependencyStatus::unavailable);
}

// --- The session kept between runs, against the real service -------------------------

// Clients on one secure folder, one per "run" of the app.
class KeptSessionEndToEnd : public AuthClientEndToEnd {
protected:
    // The base fixture is complete before this runs, so the server's data folder exists. Placing
    // the store inside it means the server's destructor removes the secrets along with everything
    // else.
    KeptSessionEndToEnd() : store(server.dataFolder() + "/app-secure") {}

    std::unique_ptr<AuthClient> newRun()
    {
        // Each client starts without a user and shares only the store with earlier ones, so
        // whatever a later run knows came from there or from the service.
        AuthClient::Settings settings;
        settings.serviceUrl = server.serviceUrl();
        settings.sessionStore = &store;
        return std::make_unique<AuthClient>(http, std::move(settings));
    }

    std::string stored() const
    {
        // Either layer of the store's answer can be empty, and both cases give an empty string.
        // Tests that go on to use the token therefore check first that it is not empty.
        auto secret = store.get("account_session");
        return secret && secret->has_value() ? **secret : std::string();
    }

    // Signs up on a first run and ends that run; the new user's id.
    std::string signUpAndQuit(const std::string& address = "cook@example.org")
    {
        // The client is destroyed on return without signing out, which leaves its session in the
        // store as a quit app would. A failed sign-up gives an empty id.
        auto first = newRun();
        EXPECT_TRUE(finish(first->createUser(address, password)).isCompleted());
        return first->currentUser() ? first->currentUser()->userId : std::string();
    }

    SecureCredentialStore store;
};

TEST_F(KeptSessionEndToEnd, TheNextRunIsSignedInAsTheSameUserWithAFreshToken)
{
    // Capturing starts before the first run, so the search for secrets at the end covers both
    // runs.
    DebugLogCapture log;
    std::string firstToken;
    std::string idToken;
    std::string userId;
    {
        auto first = newRun();
        ASSERT_TRUE(finish(first->createUser("cook@example.org", password)).isCompleted());
        userId = first->currentUser()->userId;
        firstToken = stored();
        idToken = finish(first->getIdToken()).idToken;
    }
    ASSERT_FALSE(firstToken.empty());
    // What is kept on disk is the refresh token, not the ID token sent with requests.
    EXPECT_NE(firstToken, idToken);

    struct stat info {};
    ASSERT_EQ(::stat((store.folder() + "/account_session").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto second = newRun();
    int stateCalls = 0;
    second->addAuthStateListener([&](AuthClient&) { ++stateCalls; });
    ASSERT_TRUE(finish(second->restoreSession()).isCompleted());
    ASSERT_TRUE(second->currentUser().has_value());
    EXPECT_EQ(second->currentUser()->userId, userId);
    EXPECT_EQ(stateCalls, 1);
    const std::string secondToken = stored();
    EXPECT_FALSE(secondToken.empty());
    EXPECT_NE(secondToken, firstToken) << "a used refresh token is replaced";

    // The restored session works for the user's requests, deletion included.
    ASSERT_TRUE(finish(second->sendEmailVerification()).isCompleted());
    ASSERT_EQ(server.get(server.newestLink("verify")).status, 200);
    ASSERT_TRUE(finish(second->reloadUser()).isCompleted());
    EXPECT_TRUE(second->currentUser()->emailVerified);
    ASSERT_TRUE(finish(second->reauthenticate("cook@example.org", password)).isCompleted());
    ASSERT_TRUE(finish(second->deleteUser()).isCompleted());
    // Deleting the account also empties the store, so a later start has no dead session to try.
    EXPECT_TRUE(stored().empty());

    // The old token was used once and is dead at the service.
    EXPECT_EQ(server.call("refresh", {{"refreshToken", firstToken}}).errorCode(), "InvalidToken");

    std::vector<std::string> lines = log.lines();
    for (const std::string& line : server.logLines())
        lines.push_back(line);
    for (const std::string& line : lines) {
        // An empty secret would be found at position 0 of each line and fail the check, so a token
        // that was never filled in cannot slip through. The password is wrapped because the list
        // needs elements of one type.
        for (const std::string& secret : {firstToken, secondToken, idToken, std::string(password)})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST_F(KeptSessionEndToEnd, SessionsTheServiceEndedAreForgottenAtTheNextStart)
{
    struct Case {
        const char* address;
        // Ends the session at the service while no client is running, so the app can learn of it
        // only at its next start.
        std::function<void(const std::string&)> end;
    };
    const std::vector<Case> cases = {
        {"reset@example.org",
         [this](const std::string& address) {
             // A failing ASSERT in here leaves only the lambda; the loop below still goes on to
             // its own checks.
             ASSERT_EQ(server.call("sendPasswordReset", {{"email", address}}).status, 200);
             const std::string link = server.newestLink("reset");
             const std::string code = link.substr(link.find("code=") + 5);
             ASSERT_EQ(server.post("/auth/reset", "code=" + code + "&password=smoky-ribs-7",
                                     "application/x-www-form-urlencoded")
                           .status,
                       200);
         }},
        {"expiry@example.org", [this](const std::string&) { server.advanceClock(31 * 24 * 3600); }},
    };
    // Both rows run against one server, so each has its own address; a repeated one would be
    // refused as already in use.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        ASSERT_FALSE(signUpAndQuit(c.address).empty());
        c.end(c.address);

        auto next = newRun();
        AuthResult restored = finish(next->restoreSession());
        EXPECT_EQ(codesOf(restored), std::vector<std::string>{"InvalidToken"});
        EXPECT_FALSE(next->currentUser().has_value());
        // The service itself rejected the token, so keeping it would only repeat the failure at
        // each start.
        EXPECT_TRUE(stored().empty());
    }
}

TEST_F(KeptSessionEndToEnd, ARenewalWhoseAnswerTheAppNeverKeptDoesNotSignItOut)
{
    const std::string userId = signUpAndQuit();
    ASSERT_FALSE(userId.empty());
    const std::string kept = stored();
    // The service renews the session, and the app is killed before the
    // answer reaches its store.
    ASSERT_EQ(server.call("refresh", {{"refreshToken", kept}}).status, 200);
    // A replaced token is still accepted after one minute; the service's own tests show that it is
    // refused after five.
    server.advanceClock(60);

    auto next = newRun();
    ASSERT_TRUE(finish(next->restoreSession()).isCompleted());
    EXPECT_EQ(next->currentUser()->userId, userId);
    // The second renewal hands out yet another token, and this time the client stores it.
    EXPECT_NE(stored(), kept);
    EXPECT_TRUE(finish(next->reloadUser()).isCompleted());
}

TEST_F(KeptSessionEndToEnd, WithTheServiceDownTheTokenIsKeptForTheRunAfter)
{
    ASSERT_FALSE(signUpAndQuit().empty());
    const std::string kept = stored();

    // Built by hand because newRun names the live server; the store is the same one, so this
    // client finds the kept token.
    AuthClient::Settings settings;
    settings.serviceUrl = "http://127.0.0.1:" + std::to_string(closedPort()) + "/auth";
    settings.sessionStore = &store;
    AuthClient offline(http, std::move(settings));
    AuthResult result = finish(offline.restoreSession());
    ASSERT_TRUE(result.isFailed());
    EXPECT_FALSE(offline.currentUser().has_value());
    // A failed connection says nothing about the token, unlike the InvalidToken answer that clears
    // the store.
    EXPECT_EQ(stored(), kept);

    auto next = newRun();
    EXPECT_TRUE(finish(next->restoreSession()).isCompleted());
    EXPECT_EQ(next->currentUser()->email, "cook@example.org");
}

} // namespace
} // namespace platform
