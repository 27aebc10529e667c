// The account service's limits, request by request: failed sign-ins per
// account and address and per account overall, what a password check costs
// for an address without an account, and how many mails go out. Each runs
// on SQLite and on PostgreSQL, where the counts are kept.

#include "tests/server/accounts/DirectAccountService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace server::accounts {
namespace {

using test::DirectAccountService;
using test::DirectAnswer;

class SignInLimits : public ::testing::TestWithParam<test::Backend> {};
class SignUpLimits : public ::testing::TestWithParam<test::Backend> {};

constexpr const char* owner = "cook@example.org";
constexpr const char* password = "grill-master-42";
constexpr const char* home = "198.51.100.7";
constexpr const char* stranger = "203.0.113.66";

DirectAnswer signIn(DirectAccountService& service, const std::string& email, const std::string& secret,
                    const std::string& source)
{
    return service.call("signIn", {{"email", email}, {"password", secret}}, source);
}

std::string addressNumber(int n)
{
    return "203.0.113." + std::to_string(n);
}

TEST_P(SignInLimits, AStrangersFailuresDoNotBlockTheOwnerFromAnotherAddress)
{
    DirectAccountService service(GetParam());
    service.signUp(owner, password, home);

    // Ten is the limit for one address: the tenth failure is still answered as a wrong password,
    // and the next try is refused.
    for (int attempt = 1; attempt <= 10; ++attempt)
        EXPECT_EQ(signIn(service, owner, "guess-" + std::to_string(attempt), stranger).errorCode(), "WrongPassword");

    // The password is right, so only the failure count can cause this refusal. Ten failures are
    // also fewer than the twenty that slow the whole account, which is why the two other addresses
    // below get in.
    DirectAnswer blocked = signIn(service, owner, password, stranger);
    EXPECT_EQ(blocked.status, 429);
    EXPECT_EQ(blocked.errorCode(), "TooManyRequests") << "the stranger's address is refused, right password or not";
    EXPECT_EQ(signIn(service, owner, password, home).status, 200) << "the owner's own address is not";
    EXPECT_EQ(signIn(service, owner, password, "2001:db8:1::5").status, 200) << "nor is a new one";

    // The stranger's count is per address: the /64 of an IPv6 address is one
    // address, so moving within it does not start a fresh count.
    for (int attempt = 1; attempt <= 10; ++attempt)
        signIn(service, owner, "guess", "2001:db8:9::" + std::to_string(attempt));
    EXPECT_EQ(signIn(service, owner, password, "2001:db8:9::ff").errorCode(), "TooManyRequests");
}

TEST_P(SignInLimits, AnAddressWithoutAnAccountIsLimitedLikeOneWith)
{
    DirectAccountService service(GetParam());
    service.signUp(owner, password, home);

    // Failures are counted per account and address together, so the stranger's ten against the
    // first email take nothing from the ten allowed against the second.
    for (const char* email : {owner, "nobody@example.org"}) {
        SCOPED_TRACE(email);
        for (int attempt = 1; attempt <= 10; ++attempt)
            signIn(service, email, "guess", stranger);
        EXPECT_EQ(signIn(service, email, "guess", stranger).errorCode(), "TooManyRequests");
    }
    // From an address with no failures the plain answer comes back, so the refusal above came from
    // the count and not from the missing account.
    EXPECT_EQ(signIn(service, "nobody@example.org", "guess", home).errorCode(), "UserNotFound");
}

TEST_P(SignInLimits, GuessesSpreadOverManyAddressesAreSlowedDownForTheAccount)
{
    DirectAccountService service(GetParam());
    service.signUp(owner, password, home);
    // A sign-in from home makes it an address the owner is known to use.
    ASSERT_EQ(signIn(service, owner, password, home).status, 200);

    // Twenty failures an hour go through, one from each address.
    for (int n = 1; n <= 20; ++n) {
        // The failures fall at 60, 120 and so on to 1200 s, so all twenty lie within one hour.
        // Each address fails once, far below its own limit, which leaves only the account's count
        // to act.
        service.advanceClock(60);
        EXPECT_EQ(signIn(service, owner, "guess", addressNumber(n)).errorCode(), "WrongPassword") << n;
    }
    // Past them, every try waits a delay after the last failure, from any
    // new address, whatever the password.
    DirectAnswer slowed = signIn(service, owner, password, addressNumber(21));
    // The clock has not moved since the twentieth failure, so none of the 2 s wait has passed.
    EXPECT_EQ(slowed.status, 429);
    EXPECT_EQ(slowed.errorCode(), "TooManyRequests");
    EXPECT_EQ(signIn(service, owner, password, home).status, 200) << "the owner's known address does not wait";

    // The delays double: 2 s after the twentieth failure, 4 s after the
    // twenty-first.
    service.advanceClock(2);
    // With the twentieth failure at 1200 s, this try at 1202 s is checked and becomes the
    // twenty-first. At 1205 s only 3 of the next 4 s have passed, and at 1206 s the wait is over.
    // The sign-in from home did not clear the account's failures, or the try at 1205 s would go
    // through.
    EXPECT_EQ(signIn(service, owner, "guess", addressNumber(22)).errorCode(), "WrongPassword");
    service.advanceClock(3);
    EXPECT_EQ(signIn(service, owner, "guess", addressNumber(23)).errorCode(), "TooManyRequests");
    service.advanceClock(1);
    EXPECT_EQ(signIn(service, owner, password, addressNumber(23)).status, 200) << "after the wait, a try again";
}

TEST_P(SignInLimits, AStrangerGuessingFromEverNewAddressesStaysSlowedAndTheOwnerOnANewAddressGetsIn)
{
    DirectAccountService service(GetParam());
    service.signUp(owner, password, home);
    const std::string phone = "198.51.100.200"; // the owner's, never used before

    // One guess a second for 25 minutes, each from an address of its own;
    // the owner tries on the phone after 5 minutes, and again 30 s later
    // while refused.
    int checked = 0;
    // Zero means "not yet" for both, which works because the seconds start at 1.
    std::int64_t ownerFirstTry = 0, ownerIn = 0;
    for (int second = 1; second <= 1500; ++second) {
        service.advanceClock(1);
        const std::string code = signIn(service, owner, "guess-" + std::to_string(second),
                                        "10." + std::to_string(second / 256) + "." + std::to_string(second % 256) + ".9")
                                     .errorCode();
        ASSERT_TRUE(code == "WrongPassword" || code == "TooManyRequests") << code;
        // Only a guess answered with WrongPassword had its password compared; a refused one adds
        // nothing here.
        checked += code == "WrongPassword";
        // The owner tries at 300 s, 330 s and so on until let in. The guesses go on to the end
        // after that, so the count covers all 1500 seconds.
        if (ownerIn || second < 300 || (second - 300) % 30 != 0)
            continue;
        DirectAnswer tried = signIn(service, owner, password, phone);
        if (!ownerFirstTry) {
            ownerFirstTry = second;
            EXPECT_EQ(tried.errorCode(), "TooManyRequests") << "a new address waits while the account is slowed";
        }
        if (tried.status == 200)
            ownerIn = second;
    }
    // The twenty free guesses are gone after 20 s. The waits of 2, 4, 8 and on to 256 s already
    // add up to 510 s, so only a few more guesses fit into the remaining 1480 s.
    EXPECT_LE(checked, 32) << "20 free guesses, then about one per doubling delay";
    ASSERT_NE(ownerIn, 0) << "the owner was kept out for the whole attack";
    // An address waits from its own first refused try, here at 300 s, so the guesses made in
    // between do not push the owner back and the try at 330 s succeeds.
    EXPECT_EQ(ownerIn - ownerFirstTry, 30) << "the next try, after the first wait of 2 s";
}

TEST_P(SignInLimits, AnUnknownAddressTakesAPasswordCheckLikeAWrongPassword)
{
    // With the one hashing turn taken, whatever needs a hash is busy, and
    // both kinds of failed sign-in do; a session check does not.
    DirectAccountService service(GetParam(), [](AccountService::Settings& settings) { settings.hashing = {1, 0}; });
    // The sign-up needs a hash itself, so it has to come before the turn is taken.
    auto tokens = service.signUp(owner, password, home);
    // The pass must stay alive until the last check, because destroying it gives the turn back.
    auto held = service.service().hashingGate().enter({"elsewhere", "someone"});
    ASSERT_TRUE(std::holds_alternative<HashingGate::Pass>(held));

    EXPECT_EQ(signIn(service, owner, "wrong", home).errorCode(), "ServiceBusy");
    // The answer is not UserNotFound: the hashing turn is asked for before the missing account is
    // told.
    EXPECT_EQ(signIn(service, "nobody@example.org", password, home).errorCode(), "ServiceBusy");
    EXPECT_EQ(service.call("getUser", {{"idToken", tokens.idToken}}, home).status, 200);
}

// --- Sign-ups ---------------------------------------------------------------------------

TEST_P(SignUpLimits, OneSourceAddressMakesOnlySoManyAccountsAnHour)
{
    DirectAccountService service(GetParam(), [](AccountService::Settings& settings) { settings.signUp.perSource = 3; });
    auto signUp = [&](int n, const std::string& source) {
        return service.call("signUp", {{"email", "cook" + std::to_string(n) + "@example.org"}, {"password", password}},
                            source);
    };
    for (int n = 1; n <= 3; ++n)
        ASSERT_EQ(signUp(n, stranger).status, 200) << n;
    // This email already has an account, which below the limit would be answered with
    // EmailAlreadyInUse. The limit is looked at first and hides that.
    EXPECT_EQ(signUp(1, stranger).errorCode(), "TooManyRequests") << "at the limit nothing else is told";

    DirectAnswer fourth = signUp(4, stranger);
    EXPECT_EQ(fourth.status, 429);
    EXPECT_EQ(fourth.errorCode(), "TooManyRequests");
    EXPECT_EQ(signUp(4, "2001:db8:5::1").status, 200) << "another address still may";
    // Sign-ins are not held back by the sign-up count of the same address.
    EXPECT_EQ(signIn(service, "cook4@example.org", password, stranger).status, 200);

    service.advanceClock(3600);
    EXPECT_EQ(signUp(5, stranger).status, 200) << "an hour later";
}

TEST_P(SignUpLimits, ASignUpThatMakesNoAccountGivesItsPlaceBack)
{
    DirectAccountService service(GetParam(), [](AccountService::Settings& settings) { settings.signUp.perSource = 2; });
    service.signUp(owner, password, home);
    // Three tries are one more than the limit of two. If a failed sign-up kept its place, the
    // third would be refused with TooManyRequests. The owner's own sign-up came from home and does
    // not count here.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(service.call("signUp", {{"email", owner}, {"password", password}}, stranger).errorCode(),
                  "EmailAlreadyInUse");
    for (const char* email : {"a@example.org", "b@example.org"})
        EXPECT_EQ(service.call("signUp", {{"email", email}, {"password", password}}, stranger).status, 200) << email;
    // The two accounts just made did keep their places, so the limit still holds.
    EXPECT_EQ(service.call("signUp", {{"email", "c@example.org"}, {"password", password}}, stranger).status, 429);
}

// --- Mails ---------------------------------------------------------------------------

class MailLimits : public ::testing::TestWithParam<test::Backend> {
protected:
    DirectAnswer askForReset(const std::string& email, const std::string& source = home)
    {
        return service.call("sendPasswordReset", {{"email", email}}, source);
    }

    // GoogleTest sets the parameter before it constructs the fixture, so GetParam() works in this
    // initializer. Each test gets a new service whose counts start at zero.
    DirectAccountService service{GetParam()};
};

TEST_P(MailLimits, TheSixthResetMailInAnHourWritesNothingAndIsRefused)
{
    service.signUp(owner, password, home);
    for (int n = 1; n <= 5; ++n)
        ASSERT_EQ(askForReset(owner).status, 200) << n;
    ASSERT_EQ(service.outboxFiles().size(), 5u);

    // The sixth request comes from another source, so the count that refuses it belongs to the
    // receiving address.
    DirectAnswer sixth = askForReset(owner, stranger);
    EXPECT_EQ(sixth.status, 429);
    EXPECT_EQ(sixth.errorCode(), "TooManyRequests");
    EXPECT_EQ(service.outboxFiles().size(), 5u);

    // Over the limit an address without an account answers the same.
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(askForReset("nobody@example.org").errorCode(), "UserNotFound");
    // The five requests before this one were counted although no mail went out, and the whole body
    // is compared, not just the code. Home has asked ten times by now, below the twenty allowed to
    // one source.
    EXPECT_EQ(askForReset("nobody@example.org").json, sixth.json);

    service.advanceClock(3600);
    EXPECT_EQ(askForReset(owner).status, 200);
    EXPECT_EQ(service.outboxFiles().size(), 6u) << "an hour later mails go again";
}

TEST_P(MailLimits, VerificationMailsHaveTheirOwnLimit)
{
    auto tokens = service.signUp(owner, password, home);
    for (int n = 1; n <= 7; ++n) {
        DirectAnswer sent = service.call("sendVerification", {{"idToken", tokens.idToken}}, home);
        // Requests 1 to 5 are sent, and 6 and 7 are refused without writing a mail.
        EXPECT_EQ(sent.status, n <= 5 ? 200 : 429) << n;
        EXPECT_EQ(sent.errorCode(), n <= 5 ? "" : "TooManyRequests") << n;
    }
    auto files = service.outboxFiles();
    EXPECT_EQ(files.size(), 5u);
    EXPECT_EQ(askForReset(owner).status, 200);
    EXPECT_EQ(service.outboxFiles().size(), 6u) << "reset mails are counted apart";
}

TEST_P(MailLimits, OneSourceAddressCanAskForOnlySoManyMailsToAnyAddresses)
{
    // Each account is made from an address of its own, so the sign-up limit for one source is not
    // reached.
    for (int n = 1; n <= 21; ++n)
        service.signUp("cook" + std::to_string(n) + "@example.org", password, addressNumber(n));
    // Each receiving address is asked for once, so only the stranger's own count can refuse the
    // twenty-first request.
    for (int n = 1; n <= 21; ++n)
        EXPECT_EQ(askForReset("cook" + std::to_string(n) + "@example.org", stranger).status, n <= 20 ? 200 : 429) << n;
    EXPECT_EQ(service.outboxFiles().size(), 20u);
    EXPECT_EQ(askForReset("cook21@example.org", home).status, 200);
    EXPECT_EQ(service.outboxFiles().size(), 21u) << "another source address still may";
}

// A TEST_P suite runs only once it is instantiated. Each test then appears twice, with names
// ending in /Sqlite and /Postgres.
BRAZZLY_ON_EACH_BACKEND(SignInLimits);
BRAZZLY_ON_EACH_BACKEND(SignUpLimits);
BRAZZLY_ON_EACH_BACKEND(MailLimits);

} // namespace
} // namespace server::accounts
