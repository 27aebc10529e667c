// Two instances of the account service on one PostgreSQL database, as
// behind a load balancer: whatever one does, the other sees at once, and
// the limits count the requests of both. Then the database going away and
// coming back.

#include "server/accounts/MailLimiter.h"
#include "server/accounts/PostgresLimitStore.h"
#include "server/accounts/SignUpLimiter.h"
#include "tests/server/accounts/DirectAccountService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

namespace server::accounts {
namespace {

using test::AccountDatabase;
using test::Backend;
using test::DirectAccountService;
using test::DirectAnswer;

// The sign-in helper always uses this account, so the tests differ only in the secret, the
// instance and the source address.
constexpr const char* owner = "cook@example.org";
constexpr const char* password = "grill-master-42";
constexpr const char* home = "198.51.100.7";
// Wrong guesses come from here and the owner's own calls from home, so a refusal tied to one
// address can be told from one that slows the whole account.
constexpr const char* stranger = "203.0.113.66";

// Both services are built on the same AccountDatabase, but each opens a pool, a data folder and a
// clock of its own. What one learns of the other can therefore only come through the database,
// which is what these tests rely on.
class TwoInstances : public ::testing::Test {
protected:
    // The same adjust function runs on the settings of both instances, so a limit lowered for a
    // test is the same on each side.
    explicit TwoInstances(std::function<void(AccountService::Settings&)> adjust = {})
        : database(AccountDatabase::make(Backend::postgres)), a(database, adjust), b(database, adjust)
    {
    }

    DirectAnswer signIn(DirectAccountService& service, const std::string& secret, const std::string& source = home)
    {
        return service.call("signIn", {{"email", owner}, {"password", secret}}, source);
    }
    // Each instance has its own clock. Both must move together, or the two would disagree about
    // the age of the counts they share.
    void advanceClocks(std::int64_t seconds)
    {
        a.advanceClock(seconds);
        b.advanceClock(seconds);
    }

    // Declared before the two services because members are initialised in the order of
    // declaration, and the constructor hands this pointer to both.
    std::shared_ptr<AccountDatabase> database;
    DirectAccountService a;
    DirectAccountService b;
};

TEST_F(TwoInstances, AnAccountMadeOnOneSignsInReadsAndWritesOnTheOther)
{
    a.signUp(owner, password, home);
    DirectAnswer signedIn = signIn(b, password);
    ASSERT_EQ(signedIn.status, 200) << signedIn.json.dump();
    const std::string idToken = signedIn.json["idToken"];

    // The ID token came from b and is used on both, so a token is not tied to the instance that
    // issued it.
    DirectAnswer renamed = b.call("updateProfile", {{"idToken", idToken}, {"displayName", "Pitmaster"}});
    ASSERT_EQ(renamed.status, 200) << renamed.json.dump();
    DirectAnswer read = a.call("getUser", {{"idToken", idToken}});
    ASSERT_EQ(read.status, 200) << read.json.dump();
    EXPECT_EQ(read.json["user"]["displayName"], "Pitmaster");
    // The address differs from the first one only in case, and the sign-up goes to the other
    // instance. It must still be found as taken.
    EXPECT_EQ(b.call("signUp", {{"email", "COOK@example.org"}, {"password", password}}).errorCode(),
              "EmailAlreadyInUse");
}

TEST_F(TwoInstances, ASignOutOnOneEndsTheSessionOnTheOther)
{
    auto tokens = a.signUp(owner, password, home);
    // Shows that b accepts the token beforehand. Without this check the refusals below could have
    // a cause other than the sign-out on a.
    ASSERT_EQ(b.call("getUser", {{"idToken", tokens.idToken}}).status, 200);

    ASSERT_EQ(a.call("signOut", {{"refreshToken", tokens.refreshToken}}).status, 200);
    // The sign-out names only the refresh token, yet the ID token of the same session must stop
    // working too.
    EXPECT_EQ(b.call("getUser", {{"idToken", tokens.idToken}}).errorCode(), "InvalidToken");
    EXPECT_EQ(b.call("refresh", {{"refreshToken", tokens.refreshToken}}).errorCode(), "InvalidToken");
}

TEST_F(TwoInstances, TwoRenewalsWithOneTokenAtOnceLeaveOneSessionThatWorks)
{
    // How the two calls interleave differs from run to run, so the race is tried five times, each
    // with a new account and new tokens.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        auto tokens = a.signUp("cook" + std::to_string(round) + "@example.org", password, home);
        DirectAnswer first, second;
        // Each thread writes only its own answer, and the answers are read after both joins, so
        // they need no lock.
        std::thread onA([&] { first = a.call("refresh", {{"refreshToken", tokens.refreshToken}}); });
        std::thread onB([&] { second = b.call("refresh", {{"refreshToken", tokens.refreshToken}}); });
        onA.join();
        onB.join();
        // One renewed, the other used the grace of the replaced token and
        // so ended the tokens the first gave: one of them works on.
        ASSERT_EQ(first.status, 200) << first.json.dump();
        ASSERT_EQ(second.status, 200) << second.json.dump();
        // Each comparison adds 0 or 1. Which of the two answers survives depends on which renewal
        // came second, so only the sum is checked: 2 would mean two live sessions from one token,
        // and 0 a user signed out by the race.
        const int working = (a.call("getUser", {{"idToken", first.json["idToken"]}}).status == 200) +
                            (b.call("getUser", {{"idToken", second.json["idToken"]}}).status == 200);
        EXPECT_EQ(working, 1);
        // This is the third use of the same token: the first replaced it, the second used up the
        // grace, and nothing is left for this one.
        EXPECT_EQ(a.call("refresh", {{"refreshToken", tokens.refreshToken}}).errorCode(), "InvalidToken")
            << "the replaced token works once more, not twice";
    }
}

TEST_F(TwoInstances, FailedSignInsOnBothAreCountedOnce)
{
    a.signUp(owner, password, home);
    // Odd attempts go to a and even ones to b, five each. Ten failures are reached only if the two
    // are added up.
    for (int attempt = 1; attempt <= 10; ++attempt)
        EXPECT_EQ(signIn(attempt % 2 ? a : b, "guess", stranger).errorCode(), "WrongPassword") << attempt;
    // The password is right here, so the refusal comes from the count of failures and not from the
    // secret.
    EXPECT_EQ(signIn(a, password, stranger).errorCode(), "TooManyRequests");
    EXPECT_EQ(signIn(b, password, stranger).errorCode(), "TooManyRequests");
    EXPECT_EQ(signIn(b, password, home).status, 200) << "the owner's address is not refused";

    // Past twenty an hour from anywhere, the account is slowed on both.
    for (int n = 1; n <= 10; ++n) {
        advanceClocks(60);
        EXPECT_EQ(signIn(n % 2 ? a : b, "guess", "203.0.113." + std::to_string(n)).errorCode(), "WrongPassword");
    }
    // These two addresses have made no attempt before, and the password is right. Only the count
    // for the account itself can refuse them.
    EXPECT_EQ(signIn(a, password, "192.0.2.200").errorCode(), "TooManyRequests");
    EXPECT_EQ(signIn(b, password, "192.0.2.201").errorCode(), "TooManyRequests");
}

class TwoInstancesWithFewSignUps : public TwoInstances {
protected:
    // Three is low enough to reach with a handful of calls, and the function changes nothing else
    // in the settings.
    TwoInstancesWithFewSignUps() : TwoInstances([](AccountService::Settings& s) { s.signUp.perSource = 3; }) {}
};

TEST_F(TwoInstancesWithFewSignUps, SignUpsFromOneAddressAreCountedOverBoth)
{
    auto signUp = [&](DirectAccountService& service, int n) {
        return service.call("signUp", {{"email", "cook" + std::to_string(n) + "@example.org"}, {"password", password}},
                            stranger);
    };
    EXPECT_EQ(signUp(a, 1).status, 200);
    EXPECT_EQ(signUp(b, 2).status, 200);
    // The address of cook1 is taken, so this attempt fails after two places are used. Were its
    // place kept, cook3 on the next line would be the fourth and be refused; as it is returned,
    // cook3 takes the third and cook4 is turned away by both instances.
    EXPECT_EQ(signUp(b, 1).errorCode(), "EmailAlreadyInUse") << "gives its place back";
    EXPECT_EQ(signUp(a, 3).status, 200);
    EXPECT_EQ(signUp(b, 4).errorCode(), "TooManyRequests");
    EXPECT_EQ(signUp(a, 4).errorCode(), "TooManyRequests");
}

TEST_F(TwoInstancesWithFewSignUps, SignUpsAtOnceOnBothTakeNoMoreThanTheLimit)
{
    std::atomic<int> made{0};
    std::vector<std::thread> clients;
    for (int n = 0; n < 12; ++n) {
        // The loop counter is captured by value because it changes while the threads run. Each
        // client signs up with a different e-mail address, so a refusal cannot come from an
        // address already in use.
        clients.emplace_back([&, n] {
            DirectAnswer answer = (n % 2 ? a : b).call(
                "signUp", {{"email", "rush" + std::to_string(n) + "@example.org"}, {"password", password}}, stranger);
            // The comparison adds 1 for an account made and 0 for a refusal.
            made += answer.status == 200;
        });
    }
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(made.load(), 3);
}

TEST_F(TwoInstances, MailLimitsCountOverBothAndEachQueuedMailIsSentOnce)
{
    a.signUp(owner, password, home);
    // Requests 1, 3 and 5 go to a, 2 and 4 to b. Neither instance has seen five by itself when the
    // sixth is refused.
    for (int n = 1; n <= 5; ++n)
        ASSERT_EQ((n % 2 ? a : b).call("sendPasswordReset", {{"email", owner}}, home).status, 200) << n;
    EXPECT_EQ(a.call("sendPasswordReset", {{"email", owner}}, home).errorCode(), "TooManyRequests");
    EXPECT_EQ(b.call("sendPasswordReset", {{"email", owner}}, home).errorCode(), "TooManyRequests");

    // Both senders claim from the one queue: every mail is written once,
    // by one of them.
    std::multiset<std::string> written;
    // Each instance writes to its own outbox folder. The multiset keeps a name found in both
    // folders twice, which a plain set would hide.
    for (DirectAccountService* service : {&a, &b})
        for (const std::string& name : service->outboxFiles())
            written.insert(name);
    // A mail queued on one may still be in the other's hands.
    for (int wait = 0; wait < 100 && written.size() < 5; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Both folders are listed from the start each time, so names from the last round must go
        // or they would be counted again.
        written.clear();
        for (DirectAccountService* service : {&a, &b})
            for (const std::string& name : service->outboxFiles())
                written.insert(name);
    }
    EXPECT_EQ(written.size(), 5u);
    // The size of the multiset and the number of different names must both be five; a mail written
    // by both senders would leave fewer names than entries.
    EXPECT_EQ(std::set<std::string>(written.begin(), written.end()).size(), 5u) << "a mail written twice";
    EXPECT_EQ(a.service().mailQueueLength(), std::optional<std::int64_t>(0)) << "the shared queue is empty";
}

TEST_F(TwoInstances, TheQueueLengthOfEitherIsTheSharedQueues)
{
    // With both senders stopped, nothing takes mails out, so the length checked below does not
    // depend on timing.
    a.service().stopSendingMail();
    b.service().stopSendingMail();
    a.signUp(owner, password, home);
    ASSERT_EQ(a.call("sendPasswordReset", {{"email", owner}}, home).status, 200);
    ASSERT_EQ(b.call("sendPasswordReset", {{"email", owner}}, home).status, 200);
    // One mail was queued through each instance, so a queue private to either would report 1.
    EXPECT_EQ(b.service().mailQueueLength(), std::optional<std::int64_t>(2));
    EXPECT_EQ(a.service().mailQueueLength(), std::optional<std::int64_t>(2));
}

// Many decisions at the same moment from two instances' own pools: the
// counts in the database let exactly the limit through.
TEST(SharedLimits, DecisionsAtOnceFromTwoInstancesStopAtTheLimit)
{
    auto database = AccountDatabase::make(Backend::postgres);
    // The stores are built on these pools, so the pools are declared first and are destroyed last.
    std::vector<std::unique_ptr<platform::PostgresPool>> pools;
    std::vector<std::unique_ptr<LimitStore>> stores;
    for (int instance = 0; instance < 2; ++instance) {
        pools.push_back(database->openPool(8));
        stores.push_back(std::make_unique<PostgresLimitStore>(*pools.back()));
    }
    // The first number in each of these settings is the limit that the totals at the end must
    // meet: five sign-ups and three mails.
    SignUpLimiter signUpsOnA(*stores[0], {5, 3600}), signUpsOnB(*stores[1], {5, 3600});
    MailLimiter mailsOnA(*stores[0], {3, 100, 3600}), mailsOnB(*stores[1], {3, 100, 3600});

    // Threads wait for this flag until all sixteen have been started; otherwise the early ones
    // could finish before the late ones exist and there would be little contention.
    std::atomic<bool> go{false};
    std::atomic<int> signUps{0}, mails{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < 16; ++n) {
        threads.emplace_back([&, n] {
            while (!go)
                std::this_thread::yield();
            auto taken = (n % 2 ? signUpsOnA : signUpsOnB).take(stranger, 1000);
            EXPECT_TRUE(taken) << taken.errorText();
            // The result first tells whether the store could answer and then what it decided.
            // EXPECT_TRUE does not end the thread's work on failure, so the result is tested again
            // before it is dereferenced.
            signUps += taken && *taken;
            // The source differs for each thread while the recipient stays the same, so it is the
            // count for the recipient that stops them at three.
            auto allowed = (n % 2 ? mailsOnA : mailsOnB).allow("reset", owner, "source" + std::to_string(n), 1000);
            EXPECT_TRUE(allowed) << allowed.errorText();
            mails += allowed && *allowed;
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(signUps.load(), 5);
    EXPECT_EQ(mails.load(), 3) << "mails to one address from many sources";
}

TEST(SharedDatabase, IsRefusedWithoutASharedMailKey)
{
    auto database = AccountDatabase::make(Backend::postgres);
    auto pool = database->openPool();
    // Filled by hand because DirectAccountService would set the mail key file whenever there is a
    // pool. Here PostgreSQL is set and the key file is left out.
    AccountService::Settings settings;
    settings.dataFolder = database->mailKeyFile() + ".data";
    settings.publicUrl = "http://127.0.0.1:8080";
    settings.postgres = pool.get();
    auto refused = AccountService::open(settings);
    ASSERT_FALSE(refused);
    // Checks that the message names the flag, so that whoever starts the server learns what to
    // add.
    EXPECT_NE(refused.errorText().find("--mail-queue-key-file"), std::string::npos) << refused.errorText();
}

TEST(DatabaseOutage, AccountRoutesAnswer503WithRetryAfterAndRecoverByThemselves)
{
    auto database = AccountDatabase::make(Backend::postgres);
    DirectAccountService service(database, [](AccountService::Settings& settings) {
        // A number the test picks, so that the header below is known to come from this setting.
        settings.retryAfterSeconds = 7;
        settings.delivery.poll = std::chrono::milliseconds(100);
    });
    auto tokens = service.signUp(owner, password, home);

    ASSERT_TRUE(AccountDatabase::stopServer());
    struct Call {
        const char* operation;
        nlohmann::json body;
    };
    // The tokens were issued before the server stopped, so these calls would succeed if the
    // database were up. Each must be answered as unavailable, not as a wrong password or an
    // invalid token.
    const std::vector<Call> calls = {
        {"signIn", {{"email", owner}, {"password", password}}},
        {"signUp", {{"email", "other@example.org"}, {"password", password}}},
        {"getUser", {{"idToken", tokens.idToken}}},
        {"refresh", {{"refreshToken", tokens.refreshToken}}},
        {"sendPasswordReset", {{"email", owner}}},
    };
    for (const Call& call : calls) {
        DirectAnswer answer = service.call(call.operation, call.body, home);
        EXPECT_EQ(answer.status, 503) << call.operation << ": " << answer.json.dump();
        EXPECT_EQ(answer.header("Retry-After"), "7") << call.operation;
        EXPECT_EQ(answer.errorCode(), "ServiceUnavailable") << call.operation;
    }
    // Built by hand because DirectAccountService::call sends only POST requests.
    AccountRequest health;
    health.method = "GET";
    health.path = "/auth/health";
    EXPECT_EQ(service.service().handle(health).status, 503);

    ASSERT_TRUE(AccountDatabase::restartServer());
    // The same service object is used, with no reopen between, so its pool has to find its way
    // back to the restarted server.
    EXPECT_EQ(service.call("getUser", {{"idToken", tokens.idToken}}, home).status, 200) << "back by itself";
    EXPECT_EQ(service.call("signIn", {{"email", owner}, {"password", password}}, home).status, 200);
    EXPECT_EQ(service.service().handle(health).status, 200);
    // The sender went on through the outage and sends again.
    ASSERT_EQ(service.call("sendPasswordReset", {{"email", owner}}, home).status, 200);
    // One file only: the reset request answered with 503 during the outage left no mail behind to
    // be sent later.
    EXPECT_EQ(service.outboxFiles().size(), 1u);
}

} // namespace
} // namespace server::accounts
