// AuthClient against a scripted HTTP backend: what it sends, how answers
// change its state, when listeners and continuations run, and how requests
// end when their client, runtime or waiting owner goes away.

#include "platform/auth/AuthClient.h"

#include "platform/auth/DependencyStatus.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ScriptedHttpBackend.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/DebugLogCapture.h"
#include "platform/runtime/Runtime.h"
#include "platform/secure/SecureCredentialStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace platform {
namespace {

using nlohmann::json;

// The scripted backend gives the answers, so nothing has to listen here. The /auth part of the
// address is why scripts are registered under paths such as /auth/signIn.
const std::string serviceUrl = "http://127.0.0.1:9/auth";

// A component with no behaviour of its own, used to run sequences and to own continuations.
struct Owner : Component {};

// A sign-in or renewal answer. The token lives 3600 seconds and the test clock starts at 1000, so
// a session taken at the start expires at 4600; the renewal tests move the clock relative to that.
std::string sessionJson(const std::string& userId, bool verified = false, const std::string& idToken = "id-1",
                        const std::string& refreshToken = "refresh-1")
{
    return json{{"user", {{"userId", userId}, {"email", "cook@example.org"}, {"displayName", ""}, {"emailVerified", verified}}},
                {"idToken", idToken},
                {"refreshToken", refreshToken},
                {"expiresIn", 3600}}
        .dump();
}

// The answer to a reload: a user without tokens, so it can refresh the profile but cannot start a
// session.
std::string userJson(const std::string& userId, bool verified, const std::string& displayName = "")
{
    return json{{"user",
                 {{"userId", userId}, {"email", "cook@example.org"}, {"displayName", displayName}, {"emailVerified", verified}}}}
        .dump();
}

// Here depth is the indentation handed to dump, not a nesting level. The default 0 becomes -1,
// which writes the JSON on one line.
std::string failureJson(const std::string& code, int depth = 0)
{
    json error{{"code", code}, {"message", "refused"}};
    return json{{"error", error}}.dump(depth ? depth : -1);
}

// Leaves out the messages but keeps the order, so a test can compare the whole list of codes at
// once.
std::vector<std::string> codesOf(const AuthResult& result)
{
    std::vector<std::string> codes;
    for (const AuthError& error : result.errors)
        codes.push_back(error.code);
    return codes;
}

// The task is taken by value and so lives in the coroutine as long as the wait does. The result
// goes out through a reference, so the caller's variable must outlive the sequence.
Sequence awaitInto(AuthTask task, std::optional<AuthResult>& into)
{
    into = co_await task;
}

class AuthClientTest : public ::testing::Test {
protected:
    AuthClientTest()
    {
        // The clock reads the fixture's clockNow at each call, so a test ages the tokens just by
        // adding seconds to it.
        auth = std::make_unique<AuthClient>(http, AuthClient::Settings{serviceUrl, [this] { return clockNow; }});
    }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            runtime.frame(1.0 / 60.0);
    }

    // Steps frames until the task ends, but 50 at most, so a request that never ends fails the
    // test instead of hanging it. A task that is already done costs no frame.
    AuthResult finish(const AuthTask& task)
    {
        for (int i = 0; i < 50 && !task.isDone(); ++i)
            frames(1);
        EXPECT_TRUE(task.isDone()) << "the request did not end";
        return task.result();
    }

    // Signs in through the ordinary request and then forgets it, so the request counts in a test
    // begin at zero. A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
    void signInAs(const std::string& userId)
    {
        backend.on("/auth/signIn").reply(sessionJson(userId));
        ASSERT_TRUE(finish(auth->signIn("cook@example.org", "grill-master-42")).isCompleted());
        backend.clearRequests();
    }

    // Members are destroyed in reverse order, so the client goes first, then the HTTP client and
    // backend it uses, and the runtime last. Tests that need another order end a member
    // themselves.
    Runtime runtime;
    ScriptedHttpBackend backend;
    HttpClient http{backend};
    double clockNow = 1000.0;
    Owner owner;
    std::unique_ptr<AuthClient> auth;
};

// --- What goes out and what comes back -----------------------------------------

TEST_F(AuthClientTest, SignInPostsTheCredentialsAndMakesTheUserCurrent)
{
    backend.on("/auth/signIn").reply(sessionJson("u1", true));

    AuthTask task = auth->signIn("cook@example.org", "grill-master-42");
    EXPECT_FALSE(task.isDone()) << "answers come in a later frame";
    AuthResult result = finish(task);

    ASSERT_TRUE(result.isCompleted());
    EXPECT_TRUE(result.errors.empty());
    ASSERT_TRUE(auth->currentUser().has_value());
    EXPECT_EQ(*auth->currentUser(), (AuthUser{"u1", "cook@example.org", "", true}));
    auto sent = backend.requestsTo("/auth/signIn");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].url(), serviceUrl + "/signIn");
    EXPECT_EQ(sent[0].fields(), (std::vector<FormField>{{"email", "cook@example.org"}, {"password", "grill-master-42"}}));
}

TEST_F(AuthClientTest, RequestsForTheSignedInUserCarryItsIdToken)
{
    // The session carries an empty display name, so the name "Big Al" checked at the end can only
    // have come from the reload.
    signInAs("u1");
    backend.on("/auth/getUser").reply(userJson("u1", true, "Big Al"));
    backend.on("/auth/sendVerification").reply("{}");

    EXPECT_TRUE(finish(auth->reloadUser()).isCompleted());
    EXPECT_TRUE(finish(auth->sendEmailVerification()).isCompleted());

    for (const char* path : {"/auth/getUser", "/auth/sendVerification"}) {
        auto sent = backend.requestsTo(path);
        ASSERT_EQ(sent.size(), 1u) << path;
        EXPECT_EQ(sent[0].field("idToken"), "id-1") << path;
    }
    EXPECT_EQ(*auth->currentUser(), (AuthUser{"u1", "cook@example.org", "Big Al", true})) << "reload refreshed the user";
}

// The request itself succeeds, but its answer names u2 while u1 is signed in. Taking it over would
// pair one user's profile with another user's tokens, so it is dropped.
TEST_F(AuthClientTest, AReloadAnswerAboutAnotherUserChangesNothing)
{
    signInAs("u1");
    backend.on("/auth/getUser").reply(userJson("u2", true));

    EXPECT_TRUE(finish(auth->reloadUser()).isCompleted());

    EXPECT_EQ(auth->currentUser()->userId, "u1");
    EXPECT_FALSE(auth->currentUser()->emailVerified);
}

// These tasks are already done when they are returned, so no frame is run before their results are
// read.
TEST_F(AuthClientTest, WithoutASignedInUserTheUsersRequestsFailAtOnceAndSendNothing)
{
    std::vector<std::pair<const char*, AuthTask>> tasks;
    tasks.emplace_back("sendEmailVerification", auth->sendEmailVerification());
    tasks.emplace_back("updateDisplayName", auth->updateDisplayName("Al"));
    tasks.emplace_back("reloadUser", auth->reloadUser());
    tasks.emplace_back("reauthenticate", auth->reauthenticate("cook@example.org", "grill-master-42"));
    tasks.emplace_back("deleteUser", auth->deleteUser());
    tasks.emplace_back("getIdToken", auth->getIdToken());

    for (auto& [name, task] : tasks) {
        ASSERT_TRUE(task.isDone()) << name;
        EXPECT_TRUE(task.result().isFailed()) << name;
        EXPECT_EQ(codesOf(task.result()), std::vector<std::string>{AuthClient::noCurrentUser}) << name;
    }
    // Gives anything that was queued by mistake time to reach the backend before the check that
    // nothing was sent.
    frames(3);
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(AuthClientTest, EveryErrorIsListedWithNestedOnesFlattened)
{
    // The JSON library reads a braced list as an object when every element is a pair starting with
    // a string, and as an array otherwise. The extra braces around the entries are what make the
    // errors lists arrays. InvalidArguments and Group hold further errors, so only their children
    // are expected in the result.
    const json nested = {{"error",
                          {{"code", "InvalidArguments"},
                           {"errors",
                            {{{"code", "MissingEmail"}, {"message", "a"}},
                             {{"code", "Group"},
                              {"errors",
                               {{{"code", "WeakPassword"}, {"message", "b"}},
                                {{"code", "FieldTooLong"}, {"message", "c"}}}}},
                             {{"code", "MissingPassword"}, {"message", "d"}}}}}}};
    backend.on("/auth/signUp").reply(nested.dump(), 400);
    // Counts calls to show that a failed sign-up is no change of sign-in state.
    int stateCalls = 0;
    auth->addAuthStateListener([&](AuthClient&) { ++stateCalls; });

    AuthResult result = finish(auth->createUser("", ""));

    ASSERT_TRUE(result.isFailed());
    EXPECT_EQ(codesOf(result), (std::vector<std::string>{"MissingEmail", "WeakPassword", "FieldTooLong", "MissingPassword"}));
    EXPECT_EQ(result.errors[0].message, "a");
    EXPECT_FALSE(auth->currentUser().has_value());
    EXPECT_EQ(stateCalls, 0);
}

TEST_F(AuthClientTest, AFailureWithoutAServiceAnswerCarriesNoCode)
{
    // Whatever goes wrong below the service's own error format ends as exactly one error with a
    // message and no service code, which lets the app tell it from a refusal. The last row has a
    // user but no tokens, and must not sign anybody in.
    struct Case {
        const char* what;
        ScriptedAnswer answer;
    };
    const std::vector<Case> cases = {
        {"no connection", ScriptedAnswer::connectionError("Couldn't connect to server")},
        {"a proxy's error page", ScriptedAnswer::text("<html>Bad Gateway</html>", 502)},
        {"an error object of another shape", ScriptedAnswer::text(R"({"message":"nope"})", 500)},
        {"a success that is not JSON", ScriptedAnswer::text("OK")},
        {"a success without a session", ScriptedAnswer::text(R"({"user":{"userId":"u1"}})")},
    };
    for (const Case& c : cases) {
        backend.on("/auth/signIn").answer(c.answer);
        AuthResult result = finish(auth->signIn("cook@example.org", "grill-master-42"));
        ASSERT_TRUE(result.isFailed()) << c.what;
        ASSERT_EQ(result.errors.size(), 1u) << c.what;
        EXPECT_FALSE(result.errors[0].hasServiceCode()) << c.what;
        EXPECT_FALSE(result.errors[0].message.empty()) << c.what;
        EXPECT_FALSE(auth->currentUser().has_value()) << c.what;
    }
}

TEST_F(AuthClientTest, TheServiceErrorCodeComesThroughAsItIs)
{
    // Codes are passed on as plain strings, so the app can compare them with what the service
    // documents without a table in between.
    for (const char* code : {"EmailAlreadyInUse", "UserNotFound", "InvalidEmail", "WrongPassword", "MissingEmail",
                             "TooManyRequests"}) {
        backend.on("/auth/signIn").reply(failureJson(code), 400);
        AuthResult result = finish(auth->signIn("cook@example.org", "x"));
        EXPECT_EQ(codesOf(result), std::vector<std::string>{code});
        EXPECT_TRUE(result.hasErrorCode(code));
    }
}

// --- Tokens ----------------------------------------------------------------------

TEST_F(AuthClientTest, AnIdTokenNearItsExpiryIsRenewedOnceForEveryRequestWaiting)
{
    signInAs("u1");
    backend.on("/auth/refresh").reply(sessionJson("u1", false, "id-2", "refresh-2"));
    backend.on("/auth/getUser").reply(userJson("u1", false));
    backend.on("/auth/sendVerification").reply("{}");
    int tokenCalls = 0;
    auth->addIdTokenListener([&](AuthClient&) { ++tokenCalls; });

    // Moves the clock to 4570, 30 seconds before the token's end at 4600. The token has not
    // expired yet, but it is near enough to be renewed before use.
    clockNow += 3600 - 30;
    // Both requests start before a frame runs, so both find the old token and wait. They must
    // share one renewal, because refresh-1 is replaced by it, and then both go out with id-2.
    AuthTask reload = auth->reloadUser();
    AuthTask verify = auth->sendEmailVerification();
    EXPECT_TRUE(finish(reload).isCompleted());
    EXPECT_TRUE(finish(verify).isCompleted());

    auto renewals = backend.requestsTo("/auth/refresh");
    ASSERT_EQ(renewals.size(), 1u);
    EXPECT_EQ(renewals[0].field("refreshToken"), "refresh-1");
    EXPECT_EQ(backend.requestsTo("/auth/getUser").at(0).field("idToken"), "id-2");
    EXPECT_EQ(backend.requestsTo("/auth/sendVerification").at(0).field("idToken"), "id-2");
    // One renewal is one token change, no matter how many requests were waiting for it.
    EXPECT_EQ(tokenCalls, 1);
}

TEST_F(AuthClientTest, AnIdTokenTheServiceCallsInvalidIsRenewedAndTheRequestSentAgain)
{
    signInAs("u1");
    // The replies are used in order: the first sending is refused and the second accepted. The
    // clock is not moved, so only the service's InvalidToken can tell the client that id-1 is no
    // good.
    backend.on("/auth/getUser").reply(failureJson("InvalidToken"), 401).reply(userJson("u1", true));
    backend.on("/auth/refresh").reply(sessionJson("u1", true, "id-2", "refresh-2"));

    AuthResult result = finish(auth->reloadUser());

    EXPECT_TRUE(result.isCompleted());
    auto sent = backend.requestsTo("/auth/getUser");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].field("idToken"), "id-1");
    EXPECT_EQ(sent[1].field("idToken"), "id-2");
    EXPECT_TRUE(auth->currentUser()->emailVerified);
}

TEST_F(AuthClientTest, ARefusedRenewalSignsTheUserOut)
{
    signInAs("u1");
    backend.on("/auth/refresh").reply(failureJson("InvalidToken"), 401);
    int stateCalls = 0;
    // The session must already be gone when the listeners are told, so that a listener asking for
    // the current user does not see the one just signed out.
    auth->addAuthStateListener([&](AuthClient& sender) {
        ++stateCalls;
        EXPECT_FALSE(sender.currentUser().has_value());
    });

    // Twice the token's life, so the reload cannot start without a renewal. The refusal of that
    // renewal becomes the result of the reload itself.
    clockNow += 7200;
    AuthResult result = finish(auth->reloadUser());

    EXPECT_EQ(codesOf(result), std::vector<std::string>{"InvalidToken"});
    EXPECT_FALSE(auth->currentUser().has_value());
    EXPECT_EQ(stateCalls, 1);
    EXPECT_TRUE(backend.requestsTo("/auth/getUser").empty()) << "nothing is sent with a dead token";
}

TEST_F(AuthClientTest, AFailedRenewalWithoutAnAnswerKeepsTheSession)
{
    signInAs("u1");
    // The counterpart of the refused renewal: a lost connection says nothing about the refresh
    // token, so the reload fails without a code and the session stays for a later try.
    backend.on("/auth/refresh").failConnection();

    clockNow += 7200;
    AuthResult result = finish(auth->reloadUser());

    ASSERT_TRUE(result.isFailed());
    EXPECT_FALSE(result.errors.at(0).hasServiceCode());
    EXPECT_TRUE(auth->currentUser().has_value()) << "no network is no reason to sign out";
}

TEST_F(AuthClientTest, GetIdTokenAnswersTheHeldTokenUnlessItIsOldOrARefreshIsAsked)
{
    signInAs("u1");
    backend.on("/auth/refresh").reply(sessionJson("u1", false, "id-2", "refresh-2"));

    // A held token that is still fresh is answered inside the call, without a request or a frame.
    AuthTask held = auth->getIdToken();
    ASSERT_TRUE(held.isDone()) << "no request needed";
    EXPECT_EQ(held.result().idToken, "id-1");
    EXPECT_TRUE(backend.requests().empty());

    // Passing true skips the age check and renews a token that would still be good.
    AuthResult forced = finish(auth->getIdToken(true));
    EXPECT_EQ(forced.idToken, "id-2");
    EXPECT_EQ(backend.requestsTo("/auth/refresh").size(), 1u);
}

// --- Sign-in state ---------------------------------------------------------------------

TEST_F(AuthClientTest, ListenersHearChangesInsideTheFrameAndBeforeTheContinuation)
{
    backend.on("/auth/signIn").reply(sessionJson("u1"));
    std::vector<std::string> order;
    // Stays true until signIn has returned, so a listener that runs inside the call fails its own
    // check.
    bool insideCall = true;
    auth->addAuthStateListener([&](AuthClient& sender) {
        EXPECT_FALSE(insideCall);
        order.push_back("state:" + (sender.currentUser() ? sender.currentUser()->userId : std::string("none")));
    });
    auth->addIdTokenListener([&](AuthClient&) { order.push_back("token"); });

    auth->signIn("cook@example.org", "grill-master-42").continueWith(owner, [&](const AuthResult&) {
        order.push_back("continuation");
    });
    insideCall = false;
    EXPECT_TRUE(order.empty());
    frames(3);

    // The continuation comes last, so code that waits for the sign-in finds everything that
    // depends on the listeners already up to date.
    EXPECT_EQ(order, (std::vector<std::string>{"state:u1", "token", "continuation"}));
}

// Token listeners hear every new session and the sign-out, state listeners only a different user.
// The two u1 sign-ins, u2 and the sign-out make 4 token calls, while the state changes only to u1,
// to u2 and to none, which makes 3.
TEST_F(AuthClientTest, TheStateListenerHearsOnlyChangesOfUser)
{
    int stateCalls = 0;
    int tokenCalls = 0;
    auth->addAuthStateListener([&](AuthClient&) { ++stateCalls; });
    auth->addIdTokenListener([&](AuthClient&) { ++tokenCalls; });

    signInAs("u1");
    signInAs("u1"); // a new session of the same user
    EXPECT_EQ(stateCalls, 1);
    EXPECT_EQ(tokenCalls, 2);

    signInAs("u2");
    EXPECT_EQ(stateCalls, 2);

    // Signing out takes effect inside the call: the counts are checked without running a frame.
    auth->signOut();
    EXPECT_EQ(stateCalls, 3);
    EXPECT_EQ(tokenCalls, 4);
    auth->signOut();
    EXPECT_EQ(stateCalls, 3) << "already signed out";
}

TEST_F(AuthClientTest, DeletingTheUserSignsOut)
{
    // The user is dropped only with the service's answer, and the request still has to carry the
    // token of the account that is being deleted.
    signInAs("u1");
    backend.on("/auth/deleteAccount").reply("{}");
    int stateCalls = 0;
    auth->addAuthStateListener([&](AuthClient&) { ++stateCalls; });

    EXPECT_TRUE(finish(auth->deleteUser()).isCompleted());

    EXPECT_FALSE(auth->currentUser().has_value());
    EXPECT_EQ(stateCalls, 1);
    EXPECT_EQ(backend.requestsTo("/auth/deleteAccount").at(0).field("idToken"), "id-1");
}

TEST_F(AuthClientTest, SigningOutEndsTheSessionAtTheService)
{
    signInAs("u1");
    backend.on("/auth/signOut").reply("{}");

    // The local session ends at once, yet the request that follows must still carry both of its
    // tokens, or the service could not tell which session to end.
    auth->signOut();
    frames(2);

    auto sent = backend.requestsTo("/auth/signOut");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field("refreshToken"), "refresh-1");
    EXPECT_EQ(sent[0].field("idToken"), "id-1");
    auth->signOut();
    frames(2);
    EXPECT_EQ(backend.requestsTo("/auth/signOut").size(), 1u) << "nothing is left to end";
}

TEST_F(AuthClientTest, ASignInOverAnotherSessionEndsThatOneButNewTokensForTheSameDoNot)
{
    signInAs("u1");
    backend.on("/auth/signOut").reply("{}");
    // Re-authentication replaces refresh-1 by refresh-2 within the same session. Ending the old
    // token at this point would end the session that has just been confirmed.
    backend.on("/auth/reauthenticate").reply(sessionJson("u1", false, "id-2", "refresh-2"));
    ASSERT_TRUE(finish(auth->reauthenticate("cook@example.org", "grill-master-42")).isCompleted());
    frames(2);
    EXPECT_TRUE(backend.requestsTo("/auth/signOut").empty()) << "re-authentication keeps the session";

    backend.on("/auth/signIn").reply(sessionJson("u2", false, "id-3", "refresh-3"));
    ASSERT_TRUE(finish(auth->signIn("baker@example.org", "grill-master-42")).isCompleted());
    frames(2);
    auto sent = backend.requestsTo("/auth/signOut");
    ASSERT_EQ(sent.size(), 1u);
    // The session ended is the one held right before the sign-in, so it is named by refresh-2 and
    // not by the refresh-1 it began with.
    EXPECT_EQ(sent[0].field("refreshToken"), "refresh-2");
    EXPECT_EQ(auth->currentUser()->userId, "u2");
}

TEST_F(AuthClientTest, AListenerRemovedWhileOthersAreToldIsNotCalled)
{
    std::vector<std::string> heard;
    // Captured by reference, because the id is known only after the second listener is added,
    // which in turn has to come after the first so that it is told later.
    AuthClient::ListenerId second = 0;
    auth->addAuthStateListener([&](AuthClient& sender) {
        heard.push_back("first");
        sender.removeAuthStateListener(second);
    });
    second = auth->addAuthStateListener([&](AuthClient&) { heard.push_back("second"); });

    signInAs("u1");

    // The removal has to work on the round of calls already under way; otherwise a listener could
    // be called after its owner has removed it and gone.
    EXPECT_EQ(heard, std::vector<std::string>{"first"});
}

// --- Waiting, and going away ------------------------------------------------------------

TEST_F(AuthClientTest, ASequenceCanAwaitARequest)
{
    backend.on("/auth/sendPasswordReset").reply(failureJson("UserNotFound"), 404);
    std::optional<AuthResult> result;

    // The sequence runs as far as its co_await and is resumed in a later frame, so the result is
    // still empty on the next line.
    owner.startSequence(awaitInto(auth->sendPasswordReset("nobody@example.org"), result));
    EXPECT_FALSE(result.has_value());
    frames(3);

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(codesOf(*result), std::vector<std::string>{"UserNotFound"});
    EXPECT_EQ(backend.requestsTo("/auth/sendPasswordReset").at(0).field("email"), "nobody@example.org");
}

TEST_F(AuthClientTest, AContinuationAddedAfterTheEndRunsAtOnce)
{
    signInAs("u1");
    AuthTask task = auth->getIdToken();
    ASSERT_TRUE(task.isDone());
    std::string token;

    // The task is already done, so the lambda runs inside continueWith and the token can be
    // checked without a frame.
    task.continueWith([&](const AuthResult& result) { token = result.idToken; });

    EXPECT_EQ(token, "id-1");
}

TEST_F(AuthClientTest, AContinuationWhoseOwnerWentAwayIsDroppedButTheRequestStillCounts)
{
    // hold keeps the answer back until releaseAll, which leaves time to end the owner while the
    // request is on its way.
    backend.on("/auth/signIn").reply(sessionJson("u1")).hold();
    auto shortLived = std::make_unique<Owner>();
    bool ran = false;

    AuthTask task = auth->signIn("cook@example.org", "grill-master-42");
    // The continuation belongs to the component and is dropped with it. The request belongs to the
    // client, so its answer still signs the user in.
    task.continueWith(*shortLived, [&](const AuthResult&) { ran = true; });
    frames(1);
    shortLived->destroy();
    shortLived.reset();
    backend.releaseAll();

    EXPECT_TRUE(finish(task).isCompleted());
    EXPECT_FALSE(ran);
    EXPECT_EQ(auth->currentUser()->userId, "u1") << "the client still took the session";
}

// When the client ends, the task reads as cancelled at once, but the continuation and the waiting
// sequence are told only in a later frame. Running them from the destructor would let them reach a
// client that is half gone.
TEST_F(AuthClientTest, RequestsInFlightEndCancelledWhenTheClientGoes)
{
    backend.on("/auth/signIn").reply(sessionJson("u1")).hold();
    std::optional<AuthResult> awaited;
    std::optional<AuthResult> continued;
    bool ranInsideDestructor = false;
    bool destroying = false;

    AuthTask task = auth->signIn("cook@example.org", "grill-master-42");
    owner.startSequence(awaitInto(task, awaited));
    task.continueWith(owner, [&](const AuthResult& result) {
        // Records whether the continuation was called while auth.reset() was still running; the
        // flag is true only around that call.
        ranInsideDestructor = destroying;
        continued = result;
    });
    frames(1);
    EXPECT_EQ(auth->requestsInFlight(), 1u);

    destroying = true;
    auth.reset();
    destroying = false;
    ASSERT_TRUE(task.isDone());
    EXPECT_TRUE(task.result().isCancelled());
    frames(2);

    ASSERT_TRUE(continued.has_value());
    EXPECT_TRUE(continued->isCancelled());
    EXPECT_TRUE(continued->errors.empty());
    EXPECT_FALSE(ranInsideDestructor);
    ASSERT_TRUE(awaited.has_value());
    EXPECT_TRUE(awaited->isCancelled());
    backend.releaseAll();
    frames(2); // the held answer arrives for nobody
}

// Written without the fixture, because the runtime must end while the client and the HTTP client
// are still alive.
TEST(AuthClientLifetime, RequestsEndCancelledWhenTheRuntimeGoesFirst)
{
    auto runtime = std::make_unique<Runtime>();
    ScriptedHttpBackend backend;
    backend.on("/auth/signIn").reply(sessionJson("u1")).hold();
    HttpClient http(backend);
    AuthClient auth(http, serviceUrl);

    AuthTask task = auth.signIn("cook@example.org", "grill-master-42");
    // Runs one frame to show that the request is still waiting for its held answer when the
    // runtime goes.
    runtime->frame(1.0 / 60.0);
    ASSERT_FALSE(task.isDone());
    runtime.reset();

    // There is no later frame to end the task in, so it must be done as soon as the runtime is
    // gone.
    ASSERT_TRUE(task.isDone());
    EXPECT_TRUE(task.result().isCancelled());
    EXPECT_FALSE(auth.currentUser().has_value());
    // Without a runtime nothing can run; a request ends at once.
    EXPECT_TRUE(auth.sendPasswordReset("cook@example.org").result().isCancelled());
}

// --- The dependency check -----------------------------------------------------------------

TEST_F(AuthClientTest, TheDependencyCheckIsZeroOnlyForAHealthyService)
{
    // The check itself completes in every row, even without a connection; what was found is in
    // dependencyStatus. No connection counts as unreachable, while any answer other than the
    // expected healthy one counts as unavailable.
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        int status;
    };
    const std::vector<Case> cases = {
        {"healthy", ScriptedAnswer::text(R"({"status":"ok"})"), DependencyStatus::available},
        {"no connection", ScriptedAnswer::connectionError(), DependencyStatus::unreachable},
        {"not this service", ScriptedAnswer::text("<html>Not Found</html>", 404), DependencyStatus::unavailable},
        {"unhealthy", ScriptedAnswer::text(R"({"status":"unavailable"})", 503), DependencyStatus::unavailable},
        {"some other JSON", ScriptedAnswer::text(R"({"status":"maybe"})"), DependencyStatus::unavailable},
    };
    for (const Case& c : cases) {
        backend.on("/auth/health").answer(c.answer);
        AuthResult result = finish(auth->checkDependencies());
        EXPECT_TRUE(result.isCompleted()) << c.what;
        EXPECT_EQ(result.dependencyStatus, c.status) << c.what;
    }
    EXPECT_EQ(backend.requestsTo("/auth/health").at(0).method(), HttpMethod::Get);
}

// --- The session kept between runs ------------------------------------------------------

// A client with a secure store in a temporary folder; `reopen` makes a new
// client on the same folder, as the next run of the app does.
class KeptSessionTest : public AuthClientTest {
protected:
    // The base constructor has already made a client without a store; reopen replaces it with one
    // that uses the folder.
    KeptSessionTest()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-auth-XXXXXX").string();
        // mkdtemp writes the real name over the X characters, so it needs the string's own buffer,
        // and afterwards pattern holds the path of the new folder.
        folder = ::mkdtemp(pattern.data()) ? pattern : std::string();
        store = std::make_unique<SecureCredentialStore>(folder + "/secure");
        reopen();
    }
    ~KeptSessionTest() override
    {
        // The client has only a raw pointer to the store, and the store belongs to this class, so
        // it would be destroyed before the base class's client. The client therefore has to go
        // first.
        auth.reset();
        // Takes the error as a value, so a folder that cannot be removed does not throw out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void reopen()
    {
        // The old client ends before the new one is made, so two clients never share the store.
        // Unlike a sign-out this leaves the stored token in place, just as closing the app does.
        auth.reset();
        AuthClient::Settings settings;
        settings.serviceUrl = serviceUrl;
        settings.clock = [this] { return clockNow; };
        settings.sessionStore = store.get();
        auth = std::make_unique<AuthClient>(http, std::move(settings));
    }

    std::string sessionFile() const { return folder + "/secure/account_session"; }

    std::optional<std::string> stored() const
    {
        auto secret = store->get("account_session");
        // The value comes in two layers: the outer one may be missing and the inner one may be
        // empty. Both come out as nullopt here.
        return secret ? *secret : std::nullopt;
    }

    std::string folder;
    std::unique_ptr<SecureCredentialStore> store;
};

TEST_F(KeptSessionTest, EveryNewSessionReplacesTheStoredRefreshTokenAndOnlyThat)
{
    signInAs("u1");
    EXPECT_EQ(stored(), "refresh-1") << "sign-in";

    struct Case {
        const char* what;
        std::function<AuthTask()> start;
        const char* path;
    };
    const std::vector<Case> cases = {
        {"sign-up", [&] { return auth->createUser("cook@example.org", "grill-master-42"); }, "/auth/signUp"},
        {"re-authentication", [&] { return auth->reauthenticate("cook@example.org", "grill-master-42"); },
         "/auth/reauthenticate"},
        {"renewal", [&] { return auth->getIdToken(true); }, "/auth/refresh"},
    };
    // The sign-in used number 1, so sign-up gets id-2 and refresh-2, re-authentication 3 and
    // renewal 4. Different tokens in each row show that the stored one was really replaced.
    int n = 1;
    for (const Case& c : cases) {
        ++n;
        const std::string idToken = "id-" + std::to_string(n);
        const std::string refreshToken = "refresh-" + std::to_string(n);
        backend.on(c.path).reply(sessionJson("u1", false, idToken, refreshToken));
        ASSERT_TRUE(finish(c.start()).isCompleted()) << c.what;
        EXPECT_EQ(stored(), refreshToken) << c.what;

        // Reads the file directly, not through the store, to see everything that is on the disk:
        // the refresh token and nothing else.
        std::ifstream in(sessionFile());
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), refreshToken) << c.what;
        EXPECT_EQ(text.str().find(idToken), std::string::npos) << c.what;
        EXPECT_EQ(text.str().find("grill-master-42"), std::string::npos) << c.what;
    }

    struct stat info {};
    ASSERT_EQ(::stat(sessionFile().c_str(), &info), 0);
    // The mask keeps only the permission bits. The file may be read and written by its owner
    // alone, and the folder opened by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder + "/secure").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(KeptSessionTest, ANewRefreshTokenIsKeptBeforeAnythingHearsOfIt)
{
    // An app killed by whatever the listeners start must find the token
    // the service has just handed out.
    std::vector<std::optional<std::string>> storedWhenTold;
    // Reads the store from inside the listener, so the list shows what was on the disk at the
    // moment of each call and not what was there in the end.
    auth->addIdTokenListener([&](AuthClient&) { storedWhenTold.push_back(stored()); });
    signInAs("u1");
    backend.on("/auth/refresh").reply(sessionJson("u1", false, "id-2", "refresh-2"));
    ASSERT_TRUE(finish(auth->getIdToken(true)).isCompleted());

    EXPECT_EQ(storedWhenTold, (std::vector<std::optional<std::string>>{"refresh-1", "refresh-2"}));
}

TEST_F(KeptSessionTest, SigningOutBeforeTheKeptSessionIsRenewedEndsItAtTheServiceToo)
{
    signInAs("u1");
    // The new client has the stored token but no current user. Signing out must still end that
    // session, or it would live on at the service after its token is deleted here.
    reopen();
    backend.on("/auth/signOut").reply("{}");

    auth->signOut();
    frames(2);

    auto sent = backend.requestsTo("/auth/signOut");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field("refreshToken"), "refresh-1");
    EXPECT_FALSE(stored().has_value());
}

TEST_F(KeptSessionTest, ANewClientOnTheSameStoreRenewsTheSessionAndTellsItsListeners)
{
    signInAs("u1");
    reopen();
    EXPECT_FALSE(auth->currentUser().has_value()) << "nothing is signed in before the renewal answers";
    backend.on("/auth/refresh").reply(sessionJson("u1", true, "id-2", "refresh-2"));
    std::vector<std::string> order;
    bool insideCall = true;
    auth->addAuthStateListener([&](AuthClient& sender) {
        EXPECT_FALSE(insideCall);
        order.push_back("state:" + (sender.currentUser() ? sender.currentUser()->userId : std::string("none")));
    });
    // The listeners are added before the restore starts, so they hear the restored user just as
    // they would hear a new sign-in.
    auth->addIdTokenListener([&](AuthClient&) { order.push_back("token"); });

    AuthTask restore = auth->restoreSession();
    insideCall = false;
    EXPECT_TRUE(auth->isRestoringSession());
    EXPECT_FALSE(restore.isDone());
    // Joining matters because the renewal uses up refresh-1: a second request with it would
    // present a token that has already been replaced. The count of one request below confirms it.
    EXPECT_FALSE(auth->restoreSession().isDone()) << "a second call joins the first";
    ASSERT_TRUE(finish(restore).isCompleted());

    EXPECT_EQ(order, (std::vector<std::string>{"state:u1", "token"}));
    EXPECT_EQ(*auth->currentUser(), (AuthUser{"u1", "cook@example.org", "", true}));
    auto sent = backend.requestsTo("/auth/refresh");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field("refreshToken"), "refresh-1");
    EXPECT_EQ(stored(), "refresh-2") << "the used token was replaced";

    // The restored session is what the user's requests act on.
    backend.on("/auth/getUser").reply(userJson("u1", true));
    EXPECT_TRUE(finish(auth->reloadUser()).isCompleted());
    EXPECT_EQ(backend.requestsTo("/auth/getUser").at(0).field("idToken"), "id-2");
}

TEST_F(KeptSessionTest, TheStoredTokenGoesWithTheSession)
{
    struct Case {
        const char* what;
        // Ends the session in its own way. Each row starts signed in with a stored token and must
        // leave neither a user nor a file behind.
        std::function<void()> end;
    };
    const std::vector<Case> cases = {
        {"sign-out", [this] { auth->signOut(); }},
        {"deletion",
         [this] {
             backend.on("/auth/deleteAccount").reply("{}");
             EXPECT_TRUE(finish(auth->deleteUser()).isCompleted());
         }},
        {"a renewal the service refuses",
         [this] {
             backend.on("/auth/refresh").reply(failureJson("InvalidToken"), 401);
             EXPECT_TRUE(finish(auth->getIdToken(true)).isFailed());
         }},
        {"a restore the service refuses",
         [this] {
             // Starts again from the stored token, so this row is refused while restoring, when
             // there is no current user to sign out.
             reopen();
             backend.on("/auth/refresh").reply(failureJson("InvalidToken"), 401);
             AuthResult result = finish(auth->restoreSession());
             EXPECT_EQ(codesOf(result), std::vector<std::string>{"InvalidToken"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reopen();
        signInAs("u1");
        ASSERT_TRUE(stored().has_value());
        c.end();
        EXPECT_FALSE(auth->currentUser().has_value());
        EXPECT_FALSE(std::filesystem::exists(sessionFile()));

        // The next run starts signed out and asks nothing.
        reopen();
        // Forgets the requests of the sign-in and of the ending, so the final check sees only what
        // the restore sends.
        backend.clearRequests();
        AuthTask restore = auth->restoreSession();
        ASSERT_TRUE(restore.isDone());
        EXPECT_EQ(codesOf(restore.result()), std::vector<std::string>{AuthClient::noStoredSession});
        frames(2);
        EXPECT_TRUE(backend.requests().empty());
    }
}

TEST_F(KeptSessionTest, ARestoreWithoutAnAnswerKeepsTheTokenForALaterTry)
{
    signInAs("u1");
    reopen();
    // The first try loses its connection and the second gets a session. Only a refusal by the
    // service may delete the token; deleting it here would sign the user out for starting the app
    // offline.
    backend.on("/auth/refresh").failConnection().reply(sessionJson("u1", false, "id-2", "refresh-2"));
    int stateCalls = 0;
    auth->addAuthStateListener([&](AuthClient&) { ++stateCalls; });

    AuthResult offline = finish(auth->restoreSession());
    ASSERT_TRUE(offline.isFailed());
    EXPECT_FALSE(offline.errors.at(0).hasServiceCode());
    EXPECT_FALSE(auth->currentUser().has_value());
    EXPECT_EQ(stored(), "refresh-1");
    // There was no user before and there is none after the failed try, so the listeners have no
    // change to hear.
    EXPECT_EQ(stateCalls, 0);

    EXPECT_TRUE(finish(auth->restoreSession()).isCompleted());
    EXPECT_EQ(auth->currentUser()->userId, "u1");
    EXPECT_EQ(stored(), "refresh-2");
    EXPECT_EQ(stateCalls, 1);
    EXPECT_EQ(backend.requestsTo("/auth/refresh").size(), 2u);
}

TEST_F(KeptSessionTest, ASignInOrSignOutDuringTheRestoreWins)
{
    struct Case {
        const char* what;
        bool signIn;
    };
    for (const Case c : {Case{"sign-in", true}, Case{"sign-out", false}}) {
        SCOPED_TRACE(c.what);
        reopen();
        signInAs("u1");
        reopen();
        // The answer is held, so it arrives after the user has already decided otherwise. Its
        // tokens have names of their own, so they would be noticed if they replaced the newer
        // ones.
        backend.on("/auth/refresh").reply(sessionJson("u1", false, "id-old", "refresh-old")).hold();
        AuthTask restore = auth->restoreSession();
        // Lets the restore's request go out first, so that the sign-in or sign-out really meets it
        // on its way.
        frames(1);
        if (c.signIn) {
            backend.on("/auth/signIn").reply(sessionJson("u2", false, "id-u2", "refresh-u2"));
            ASSERT_TRUE(finish(auth->signIn("baker@example.org", "grill-master-42")).isCompleted());
        } else {
            auth->signOut();
        }
        backend.releaseAll();
        finish(restore);

        if (c.signIn) {
            // The restore reports how things stand and not how its own answer went: completed
            // because a user is signed in, failed below because nobody is. In both cases the late
            // answer must change neither the user nor the store.
            EXPECT_TRUE(restore.result().isCompleted());
            EXPECT_EQ(auth->currentUser()->userId, "u2");
            EXPECT_EQ(stored(), "refresh-u2");
        } else {
            EXPECT_TRUE(restore.result().isFailed());
            EXPECT_FALSE(auth->currentUser().has_value());
            EXPECT_FALSE(stored().has_value());
        }
    }
}

TEST_F(KeptSessionTest, NoTokenReachesTheLog)
{
    DebugLogCapture log;
    signInAs("u1");
    reopen();
    backend.on("/auth/refresh").failConnection().reply(sessionJson("u1", false, "id-2", "refresh-2"));
    // Goes through a restore without a connection, a successful one and then a refused renewal,
    // since each may write its own log line.
    finish(auth->restoreSession());
    finish(auth->restoreSession());
    backend.on("/auth/refresh").reply(failureJson("InvalidToken"), 401);
    finish(auth->getIdToken(true));

    // Without any lines the loop below would pass without having checked anything.
    ASSERT_FALSE(log.lines().empty()) << "the restores say what happened";
    for (const std::string& line : log.lines())
        for (const char* secret : {"refresh-1", "refresh-2", "id-1", "id-2", "grill-master-42"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

// The plain fixture sets no session store. With a user signed in a restore has nothing to do and
// completes at once; after the sign-out it fails at once with noStoredSession. Neither sends a
// renewal.
TEST_F(AuthClientTest, WithoutAStoreNothingIsKeptOrRestored)
{
    signInAs("u1");
    AuthTask signedIn = auth->restoreSession();
    ASSERT_TRUE(signedIn.isDone());
    EXPECT_TRUE(signedIn.result().isCompleted()) << "a user is signed in already";

    auth->signOut();
    AuthTask none = auth->restoreSession();
    ASSERT_TRUE(none.isDone());
    EXPECT_EQ(codesOf(none.result()), std::vector<std::string>{AuthClient::noStoredSession});
    frames(2);
    EXPECT_TRUE(backend.requestsTo("/auth/refresh").empty());
}

} // namespace
} // namespace platform
