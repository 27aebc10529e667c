// The account service's parts on their own: field rules, password hashes,
// the fair hashing turns and their gate, the sign-in limits (on SQLite and
// on PostgreSQL, where they keep their counts), source addresses, request
// bodies and the outbox.

#include "server/accounts/AccountFieldRules.h"
#include "server/accounts/AccountPages.h"
#include "server/accounts/HashingGate.h"
#include "server/accounts/MailOutbox.h"
#include "server/accounts/PasswordHasher.h"
#include "server/accounts/RequestFields.h"
#include "server/accounts/SecretToken.h"
#include "server/accounts/SignInLimiter.h"
#include "server/accounts/SourceAddress.h"
#include "tests/server/accounts/AccountBackends.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <thread>

namespace server::accounts {
namespace {

TEST(AccountFieldRules, AcceptsOrdinaryAddressesAndRefusesMalformedOnes)
{
    // The accepted addresses include capitals, a plus sign, an apostrophe, an ampersand, an
    // underscore and a hyphen inside a domain label.
    for (const char* good : {"cook@example.org", "Big.Al+ribs@grill.example.co.uk", "o'neil&sons@example.org",
                             "a@b.cd", "x_y-z@sub-domain.example.org"})
        EXPECT_TRUE(AccountFieldRules::isValidEmail(good)) << good;
    // The refused ones include missing parts, a domain without a dot, empty labels, hyphens at a
    // label's edge, misplaced dots in the local part, spaces, quotes, a numeric domain, a trailing
    // newline and a letter outside ASCII. The last two would slip past a check that stops at the
    // line's end or looks only for forbidden ASCII characters.
    for (const char* bad : {"", " ", "cook", "cook@", "@example.org", "cook@example", "cook@.example.org",
                            "cook@example..org", "cook@-example.org", "cook@example-.org", ".cook@example.org",
                            "cook.@example.org", "co..ok@example.org", "co ok@example.org", "cook@exa mple.org",
                            "cook@example.org ", "\"cook\"@example.org", "cook@1.2.3.4", "cook@example.org\n",
                            "c\xC3\xA9@example.org"})
        EXPECT_FALSE(AccountFieldRules::isValidEmail(bad)) << bad;
    EXPECT_FALSE(AccountFieldRules::isValidEmail(std::string(65, 'a') + "@example.org")) << "local part over 64";
}

TEST(AccountFieldRules, CountsCharactersNotBytes)
{
    EXPECT_EQ(AccountFieldRules::characterCount(""), 0u);
    EXPECT_EQ(AccountFieldRules::characterCount("abcdef"), 6u);
    EXPECT_EQ(AccountFieldRules::characterCount("\xC3\xA9t\xC3\xA9"), 3u);           // été
    EXPECT_EQ(AccountFieldRules::characterCount("\xF0\x9F\x94\xA5\xF0\x9F\x94\xA5"), 2u); // two fire emoji
    // Broken UTF-8 never counts fewer characters than bytes typed as single ones.
    EXPECT_EQ(AccountFieldRules::characterCount("\xC3\xC3\xC3"), 3u);
}

TEST(AccountFieldRules, CleanTextIsUtf8WithoutControlCharacters)
{
    EXPECT_TRUE(AccountFieldRules::isCleanText("Big Al \xC3\xA9 \xF0\x9F\x94\xA5"));
    EXPECT_TRUE(AccountFieldRules::isCleanText(""));
    // The last four are a control character written in two bytes, a lead byte without its
    // continuation, an overlong form and a surrogate. Looking only for single control bytes would
    // let them through, so the encoding has to be checked as well.
    for (const char* bad : {"tab\there", "line\nbreak", "del\x7F", "\xC2\x85", "\xC3", "\xC0\xAF", "\xED\xA0\x80"})
        EXPECT_FALSE(AccountFieldRules::isCleanText(bad)) << bad;
}

TEST(PasswordHasher, MakesArgon2idHashesThatOnlyTheRightPasswordMatches)
{
    // sodium_init() returns 1 when the library is already initialized and a negative number only
    // on failure, so the tests can run in any order or alone.
    ASSERT_GE(sodium_init(), 0);
    PasswordHasher hasher(PasswordCost::cheapForTestsOnly);
    auto first = hasher.hash("grill-master-42");
    auto second = hasher.hash("grill-master-42");
    ASSERT_TRUE(first.ok() && second.ok());

    EXPECT_TRUE(first->starts_with("$argon2id$")) << *first;
    // Equal passwords give different strings, so a password can be checked only through verify(),
    // never by hashing it again and comparing.
    EXPECT_NE(*first, *second) << "each hash has its own salt";
    EXPECT_TRUE(hasher.verify(*first, "grill-master-42"));
    EXPECT_FALSE(hasher.verify(*first, "grill-master-43"));
    EXPECT_FALSE(hasher.verify(*first, ""));
    // A stored value that is not a hash gives false instead of an error, and an empty one does not
    // match even an empty password.
    EXPECT_FALSE(hasher.verify("not a hash", "grill-master-42"));
    EXPECT_FALSE(hasher.verify("", ""));
}

TEST(PasswordHasher, TheServiceCostsAreAtLeastInteractiveAndOldHashesAreNoticed)
{
    ASSERT_GE(sodium_init(), 0);
    for (PasswordCost cost : {PasswordCost::interactive, PasswordCost::moderate}) {
        PasswordHasher hasher(cost);
        EXPECT_GE(hasher.opsLimit(), crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE);
        EXPECT_GE(hasher.memLimit(), crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE);
    }
    PasswordHasher cheap(PasswordCost::cheapForTestsOnly);
    PasswordHasher interactive(PasswordCost::interactive);
    auto hash = cheap.hash("grill-master-42");
    ASSERT_TRUE(hash.ok());
    // verify() takes the cost from the hash string, while needsRehash() compares that cost with
    // the hasher's own. So the cost can be raised while older hashes still open their accounts,
    // and those hashes can be recognized for replacement.
    EXPECT_TRUE(interactive.verify(*hash, "grill-master-42")) << "a hash carries its own limits";
    EXPECT_TRUE(interactive.needsRehash(*hash));
    EXPECT_FALSE(cheap.needsRehash(*hash));
}

TEST(SecretToken, TokensAreLongRandomAndStoredAsDigests)
{
    ASSERT_GE(sodium_init(), 0);
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string token = SecretToken::make();
        EXPECT_TRUE(SecretToken::hasTokenShape(token)) << token;
        // insert() reports false in its second part when the token is already in the set.
        EXPECT_TRUE(seen.insert(token).second) << "a token came twice";
    }
    const std::string token = *seen.begin();
    EXPECT_EQ(SecretToken::digest(token).size(), 64u);
    EXPECT_EQ(SecretToken::digest(token), SecretToken::digest(token));
    EXPECT_NE(SecretToken::digest(token), SecretToken::digest(token.substr(1) + "A"));
    EXPECT_TRUE(SecretToken::sameDigest(SecretToken::digest(token), SecretToken::digest(token)));
    // Digests of different lengths, here 64 and 63 characters, count as different.
    EXPECT_FALSE(SecretToken::sameDigest(SecretToken::digest(token), SecretToken::digest(token).substr(1)));
    // The first three fail by length. The last two have 43 characters, between the refused lengths
    // of 42 and 44, so their final character is what is being tested.
    for (const std::string& bad : {std::string(), std::string(42, 'a'), std::string(44, 'a'), std::string(42, 'a') + "=",
                                   std::string(42, 'a') + "/"})
        EXPECT_FALSE(SecretToken::hasTokenShape(bad)) << bad;
}

// A sign-in limiter on a store of its own, whose calls must succeed.
class CountedLimiter {
public:
    // The members are built in the order they are declared, and each needs the one before it. They
    // are destroyed in reverse, so the limiter goes before its store, and the store before the
    // database object that owns its PostgreSQL pool.
    CountedLimiter(test::Backend backend, SignInLimiter::Limits limits)
        : m_database(test::AccountDatabase::make(backend)), m_store(m_database->openLimitStore()),
          m_limiter(*m_store, limits)
    {
    }

    SignInLimiter::Verdict check(const std::string& account, const std::string& source, std::int64_t now)
    {
        auto verdict = m_limiter.check(account, source, now);
        EXPECT_TRUE(verdict) << verdict.errorText();
        // After a store error the test has already failed; a refusing verdict is returned so that
        // it can go on without reading an empty result.
        return verdict ? *verdict : SignInLimiter::Verdict::limitedHere;
    }
    void recordFailure(const std::string& account, const std::string& source, std::int64_t now)
    {
        EXPECT_TRUE(m_limiter.recordFailure(account, source, now));
    }
    void recordSuccess(const std::string& account, const std::string& source, std::int64_t now)
    {
        EXPECT_TRUE(m_limiter.recordSuccess(account, source, now));
    }
    void forget(const std::string& account) { EXPECT_TRUE(m_limiter.forget(account)); }
    std::int64_t delayAfter(int failures) const { return m_limiter.delayAfter(failures); }

private:
    std::shared_ptr<test::AccountDatabase> m_database;
    std::unique_ptr<LimitStore> m_store;
    SignInLimiter m_limiter;
};

class SignInLimiterTest : public ::testing::TestWithParam<test::Backend> {};

TEST_P(SignInLimiterTest, CountsFailuresPerAccountAndAddressInASlidingWindow)
{
    SignInLimiter::Limits limits;
    limits.failuresPerSource = 3;
    limits.sourceWindow = 60;
    CountedLimiter limiter(GetParam(), limits);
    using Verdict = SignInLimiter::Verdict;
    // Times are plain arguments and no clock is involved, so every check below can name the exact
    // second it is about.
    limiter.recordFailure("a", "x", 100);
    limiter.recordFailure("a", "x", 110);
    EXPECT_EQ(limiter.check("a", "x", 110), Verdict::allowed);
    limiter.recordFailure("a", "x", 120);
    EXPECT_EQ(limiter.check("a", "x", 120), Verdict::limitedHere);
    EXPECT_EQ(limiter.check("a", "y", 120), Verdict::allowed) << "another address";
    EXPECT_EQ(limiter.check("b", "x", 120), Verdict::allowed) << "another account";
    // At 159 the failure at 100 is 59 s old and still counts. At 160 it is 60 s old and drops out,
    // which leaves two failures.
    EXPECT_EQ(limiter.check("a", "x", 159), Verdict::limitedHere);
    EXPECT_EQ(limiter.check("a", "x", 160), Verdict::allowed) << "the failure at 100 has left the window";
    // The failures at 110, 120 and 161 now make three within 60 s.
    limiter.recordFailure("a", "x", 161);
    EXPECT_EQ(limiter.check("a", "x", 161), Verdict::limitedHere);
    limiter.recordSuccess("a", "x", 161);
    EXPECT_EQ(limiter.check("a", "x", 161), Verdict::allowed) << "a success clears its own address";
}

TEST_P(SignInLimiterTest, PastTheFreeFailuresEachTryWaitsADoublingDelayUnlessItsAddressIsTrusted)
{
    SignInLimiter::Limits limits;
    limits.freeFailures = 3;
    limits.accountWindow = 1000;
    limits.firstDelay = 2;
    limits.longestDelay = 16;
    limits.trustSeconds = 500;
    CountedLimiter limiter(GetParam(), limits);
    using Verdict = SignInLimiter::Verdict;
    // The delay starts at 2 s with the third failure and doubles with each further one: 2, 4, 8,
    // 16. Nine failures would give 128 s, which the longest delay cuts to 16.
    EXPECT_EQ(limiter.delayAfter(2), 0);
    EXPECT_EQ(limiter.delayAfter(3), 2);
    EXPECT_EQ(limiter.delayAfter(4), 4);
    EXPECT_EQ(limiter.delayAfter(9), 16) << "no longer than the longest";

    // A success makes its address trusted for 500 s, here until 500. The checks from home at 11
    // and at 501 lie on either side of that end.
    limiter.recordSuccess("a", "home", 0);
    // The failures come from three addresses, so the account's count is what slows a new one. The
    // wait runs from 10 to 12: a check at 11 is refused and one at 12 is allowed.
    for (int n = 0; n < 3; ++n)
        limiter.recordFailure("a", "guess-" + std::to_string(n), 10);
    EXPECT_EQ(limiter.check("a", "new", 11), Verdict::slowedDown);
    EXPECT_EQ(limiter.check("a", "home", 11), Verdict::allowed);
    EXPECT_EQ(limiter.check("b", "new", 11), Verdict::allowed) << "another account";
    EXPECT_EQ(limiter.check("a", "new", 12), Verdict::allowed);
    // The three failures at 10 are still inside the window of 1000 s, so this is the fourth, and
    // its wait ends at 504.
    limiter.recordFailure("a", "guess-3", 500);
    EXPECT_EQ(limiter.check("a", "new", 501), Verdict::slowedDown) << "the fourth failure: a 4 s wait";
    EXPECT_EQ(limiter.check("a", "new", 504), Verdict::allowed);
    EXPECT_EQ(limiter.check("a", "home", 501), Verdict::slowedDown) << "the trust lasted 500 s";
    // At 1010 the failures at 10 are exactly 1000 s old and no longer count. The one at 500
    // remains, below the three that start a delay.
    EXPECT_EQ(limiter.check("a", "new", 1010), Verdict::allowed) << "three failures have left the window";

    // Together with the failure at 500 these make four, so the account is slowed again before
    // forget() is tried.
    for (int n = 0; n < 3; ++n)
        limiter.recordFailure("a", "guess", 1020);
    ASSERT_EQ(limiter.check("a", "guess", 1020), Verdict::slowedDown);
    limiter.forget("a");
    EXPECT_EQ(limiter.check("a", "guess", 1020), Verdict::allowed) << "a deleted account's counts go with it";

    // Someone guessing from the owner's own address gets no exemption.
    limiter.recordSuccess("a", "home", 1100);
    // forget() emptied the counts, so these three failures alone reach the threshold, and 1111
    // falls within the 2 s wait that began at 1110.
    for (int n = 0; n < 3; ++n)
        limiter.recordFailure("a", "home", 1110);
    EXPECT_EQ(limiter.check("a", "home", 1111), Verdict::slowedDown);
}

TEST_P(SignInLimiterTest, ASlowedAccountLetsEachAddressInAfterItsOwnWait)
{
    SignInLimiter::Limits limits;
    limits.freeFailures = 3;
    limits.firstDelay = 2;
    limits.longestDelay = 8;
    limits.waitingPerAccount = 2;
    CountedLimiter limiter(GetParam(), limits);
    using Verdict = SignInLimiter::Verdict;
    // A stranger's failure every second up to `now`, each from a new
    // address, keeps the account slowed.
    std::int64_t guessed = -1;
    // Adds the failures still missing up to the given second, then returns that second. It never
    // goes back: at(6) after at(10) adds nothing, so an earlier time can be checked with the later
    // failures already stored.
    auto at = [&](std::int64_t now) {
        while (guessed < now) {
            ++guessed;
            limiter.recordFailure("a", "guess-" + std::to_string(guessed), guessed);
        }
        return now;
    };
    // By now there are failures at 0, 1, 2 and 3, and one more follows every second, so waiting
    // for a pause after the last failure would never end. The phone instead gets a place of its
    // own dated 3, and so does the laptop on the next line.
    EXPECT_EQ(limiter.check("a", "phone", at(3)), Verdict::slowedDown);
    EXPECT_EQ(limiter.check("a", "laptop", at(3)), Verdict::slowedDown);
    EXPECT_EQ(limiter.check("a", "phone", at(4)), Verdict::slowedDown) << "tries while waiting do not start it again";
    EXPECT_EQ(limiter.check("a", "phone", at(5)), Verdict::allowed) << "2 s after its first try";
    // The phone and the laptop hold both places. This refused try is not remembered, which matters
    // for the tablet's later checks.
    EXPECT_EQ(limiter.check("a", "tablet", at(5)), Verdict::slowedDown) << "no place while two addresses wait";

    // A wrong password after the wait: that address waits again, and every
    // wait is twice as long.
    limiter.recordFailure("a", "phone", at(5));
    EXPECT_EQ(limiter.check("a", "phone", at(6)), Verdict::slowedDown);
    EXPECT_EQ(limiter.check("a", "phone", at(9)), Verdict::slowedDown);
    EXPECT_EQ(limiter.check("a", "phone", at(10)), Verdict::allowed);
    // The laptop has kept its place from 3, but the longer wait applies to it too, so it gets in
    // at 7 instead of 5.
    EXPECT_EQ(limiter.check("a", "laptop", at(6)), Verdict::slowedDown);
    EXPECT_EQ(limiter.check("a", "laptop", at(7)), Verdict::allowed);

    limiter.recordSuccess("a", "laptop", at(7));
    // The laptop's success has freed a place, and the tablet takes it at 8. Adding 4 s gives 12,
    // so 11 is still too early.
    EXPECT_EQ(limiter.check("a", "tablet", at(8)), Verdict::slowedDown) << "the laptop's place is free again";
    EXPECT_EQ(limiter.check("a", "tablet", at(11)), Verdict::slowedDown) << "the place is from 8, not 5";
    EXPECT_EQ(limiter.check("a", "tablet", at(12)), Verdict::allowed);
}

BRAZZLY_ON_EACH_BACKEND(SignInLimiterTest);

TEST(SourceAddress, CountsIpv6ByItsSlash64AndMappedIpv4AsIpv4)
{
    struct Case {
        const char* remote;
        const char* key;
    };
    // Mapped IPv4 addresses all share the same first 64 bits, so without the conversion every IPv4
    // client would fall under one key. Brackets and capitals do not change the key, and text that
    // is no address is its own key.
    for (const Case& c : std::vector<Case>{{"203.0.113.9", "203.0.113.9"},
                                           {"::ffff:203.0.113.9", "203.0.113.9"},
                                           {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
                                           {"[2001:db8:1:2::1]", "2001:db8:1:2::/64"},
                                           {"2001:DB8:1:2::ffff", "2001:db8:1:2::/64"},
                                           {"", ""},
                                           {"not an address", "not an address"}})
        EXPECT_EQ(SourceAddress::keyOf(c.remote), c.key) << c.remote;
}

// --- Fair hashing turns -------------------------------------------------------------------

HashingTurns::Claim claimOf(const std::string& source, const std::string& account = "")
{
    // Without an account each source gets one of its own, so the share per account stays out of
    // tests that are about sources.
    return {source, account.empty() ? source + "@example.org" : account};
}

TEST(HashingTurns, AFullQueueRefusesANewcomerWithNoFewerTurns)
{
    // The first four numbers are the turns that run at once, the places to wait, and how many of
    // those one source and one account may hold. A newcomer can push a waiter out only if it has
    // had fewer recent turns; a tie keeps the one already there.
    HashingTurns turns({1, 1, 2, 2, 64});
    auto first = turns.arrive(claimOf("a"));
    ASSERT_EQ(first.entry, HashingTurns::Entry::running);
    EXPECT_EQ(turns.arrive(claimOf("b")).entry, HashingTurns::Entry::waiting);
    // b has had no turn yet, and neither has c: c does not push b out.
    EXPECT_EQ(turns.arrive(claimOf("c")).entry, HashingTurns::Entry::busy);
    EXPECT_EQ(turns.waitingCount(), 1);
}

TEST(HashingTurns, ABusySourceDoesNotStarveAnother)
{
    HashingTurns turns({1, 4, 2, 4, 64});
    // a has hashed a few times and keeps asking.
    HashingTurns::Ticket running = turns.arrive(claimOf("a", "a1@example.org")).ticket;
    // finish() returns the ticket that runs next. Each round queues one more claim from a and ends
    // the running one, so after the loop a4 is running and a1 to a3 are done. A running turn
    // counts as well, which makes four.
    for (int n = 2; n <= 4; ++n) {
        auto next = turns.arrive(claimOf("a", "a" + std::to_string(n) + "@example.org"));
        ASSERT_EQ(next.entry, HashingTurns::Entry::waiting);
        running = turns.finish(running).value();
    }
    ASSERT_EQ(turns.recentTurnsOfSource("a"), 4);
    ASSERT_EQ(turns.arrive(claimOf("a", "a5@example.org")).entry, HashingTurns::Entry::waiting);
    ASSERT_EQ(turns.arrive(claimOf("a", "a6@example.org")).entry, HashingTurns::Entry::waiting);
    // Two of the four places are still free, so this refusal comes from the source's share and not
    // from a full queue.
    EXPECT_EQ(turns.arrive(claimOf("a", "a7@example.org")).entry, HashingTurns::Entry::overShare)
        << "two waiting is a's share";

    // b comes after a's waiters and goes before them.
    auto b = turns.arrive(claimOf("b"));
    ASSERT_EQ(b.entry, HashingTurns::Entry::waiting);
    // b has had no turns and a has had four, so b runs next although it arrived last.
    EXPECT_EQ(turns.finish(running), b.ticket);
}

TEST(HashingTurns, ANewcomerTakesTheBusiestWaitersPlaceInAFullQueue)
{
    HashingTurns turns({1, 2, 2, 2, 64});
    HashingTurns::Ticket running = turns.arrive(claimOf("a")).ticket;
    auto aWaiting = turns.arrive(claimOf("a"));
    // The queue is then filled by a, with two turns, and b, with none. When c arrives, a's waiter
    // is the one to go, and its ticket is handed back in `displaced` so that the caller can tell
    // it.
    running = turns.finish(running).value(); // a's second turn
    auto aAgain = turns.arrive(claimOf("a"));
    auto b = turns.arrive(claimOf("b"));
    ASSERT_EQ(aAgain.entry, HashingTurns::Entry::waiting);
    ASSERT_EQ(b.entry, HashingTurns::Entry::waiting);
    ASSERT_NE(aWaiting.ticket, 0u);

    auto c = turns.arrive(claimOf("c"));
    EXPECT_EQ(c.entry, HashingTurns::Entry::waiting);
    EXPECT_EQ(c.displaced, aAgain.ticket) << "a has had two turns, c none";
    EXPECT_EQ(turns.waitingCount(), 2);
}

TEST(HashingTurns, AnAccountHitFromManySourcesFallsBehindToo)
{
    HashingTurns turns({1, 4, 2, 2, 64});
    HashingTurns::Ticket running = turns.arrive(claimOf("s1", "target@example.org")).ticket;
    // Each source asks only once, so counting by source alone would see nothing unusual. The
    // account has had three turns after the loop, from s1, s2 and s3.
    for (int n = 2; n <= 3; ++n) {
        turns.arrive(claimOf("s" + std::to_string(n), "target@example.org"));
        running = turns.finish(running).value();
    }
    turns.arrive(claimOf("s4", "target@example.org"));
    turns.arrive(claimOf("s5", "target@example.org"));
    EXPECT_EQ(turns.arrive(claimOf("s6", "target@example.org")).entry, HashingTurns::Entry::overShare);
    auto owner = turns.arrive(claimOf("home", "cook@example.org"));
    // s4 and s5 are new sources, as the owner is, and came earlier. The owner still goes first
    // because the turns of the account count in the order too.
    EXPECT_EQ(turns.finish(running), owner.ticket);
}

TEST(HashingTurns, TwelveClientsSigningInNonStopLeaveARealUserAPlaceEveryTime)
{
    // Two hashes at once, room for eight to wait: twelve clients each keep
    // one request waiting at all times, asking again the moment one ends or
    // is refused; a real user signs in now and then.
    HashingTurns turns({2, 8, 2, 2, 64});
    std::map<HashingTurns::Ticket, int> owner; // ticket -> client, -1 the real user
    std::vector<HashingTurns::Ticket> running;
    auto ask = [&](int client) {
        const std::string source = client < 0 ? "real" : "busy-" + std::to_string(client);
        auto arrival = turns.arrive(claimOf(source));
        // A displaced ticket is dropped here, so its client no longer counts as waiting and asks
        // again in the next round.
        if (arrival.displaced)
            owner.erase(*arrival.displaced);
        if (arrival.entry == HashingTurns::Entry::running || arrival.entry == HashingTurns::Entry::waiting)
            owner[arrival.ticket] = client;
        if (arrival.entry == HashingTurns::Entry::running)
            running.push_back(arrival.ticket);
        return arrival;
    };
    auto waitingClients = [&] {
        std::set<int> clients;
        // The map holds running tickets too, so those are left out; a client whose hash is running
        // may ask for another.
        for (const auto& [ticket, client] : owner)
            if (std::find(running.begin(), running.end(), ticket) == running.end())
                clients.insert(client);
        return clients;
    };
    auto topUp = [&] {
        // The waiting clients are worked out anew for each client, because a successful ask() can
        // displace an earlier one. Each client asks at most once per round, so the loop ends
        // although twelve clients compete for eight places.
        for (int client = 0; client < 12; ++client)
            if (!waitingClients().count(client))
                ask(client);
    };
    // The oldest running turn ends and everyone asks again.
    auto finishOne = [&] {
        HashingTurns::Ticket done = running.front();
        running.erase(running.begin());
        owner.erase(done);
        // The next ticket is already in the map from the time it arrived, so it only has to be
        // added to the running ones.
        if (auto next = turns.finish(done))
            running.push_back(*next);
        topUp();
    };
    topUp();
    // The busy clients have had their turns before the real user comes.
    int realWaits = 0;
    // The first 100 steps give the busy clients a history of turns. The real user then comes at
    // steps 100, 125 and so on to 575, twenty times in all.
    for (int step = 0; step < 600; ++step) {
        if (step >= 100 && step % 25 == 0) {
            auto arrival = ask(-1);
            ASSERT_NE(arrival.entry, HashingTurns::Entry::busy) << "step " << step;
            ASSERT_NE(arrival.entry, HashingTurns::Entry::overShare) << "step " << step;
            int waited = 0;
            // Each pass ends one running turn until the user's own ticket runs. If a busy client
            // had pushed the user out, the ticket would be missing from the map, and the assertion
            // stops a loop that could not end.
            while (!std::count(running.begin(), running.end(), arrival.ticket)) {
                ASSERT_TRUE(owner.count(arrival.ticket)) << "the real user lost its place at step " << step;
                finishOne();
                ++waited;
            }
            realWaits = std::max(realWaits, waited);
        }
        finishOne();
    }
    EXPECT_LE(realWaits, 2) << "the real user goes ahead of the busy clients";
}

TEST(HashingGate, ARefusedEntryHoldsNoThreadAndAFreedTurnGoesToTheWaiter)
{
    HashingGate gate({1, 1, 1, 1, 64});
    // The optional lets the test end the turn at a chosen moment by destroying the pass.
    std::optional<std::variant<HashingGate::Pass, HashingGate::Refusal>> held;
    held.emplace(gate.enter({"a", "a@example.org"}));
    ASSERT_TRUE(std::holds_alternative<HashingGate::Pass>(*held));

    std::atomic<bool> waiterRan{false};
    // enter() blocks while it waits, so it needs a thread. The pass is a temporary that dies at
    // the end of this statement, which ends the waiter's turn at once and lets the running count
    // return to zero.
    std::thread waiter([&] { waiterRan = std::holds_alternative<HashingGate::Pass>(gate.enter({"b", "b@example.org"})); });
    // The waiter must be in the queue first. Otherwise the next enter() on this thread could take
    // the place and block, with nobody left to end the held turn.
    while (gate.waitingCount() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The queue is full as well at this point, but a source at its share is told overShare and not
    // busy.
    EXPECT_EQ(std::get<HashingGate::Refusal>(gate.enter({"b", "b@example.org"})), HashingGate::Refusal::overShare);
    EXPECT_EQ(std::get<HashingGate::Refusal>(gate.enter({"c", "c@example.org"})), HashingGate::Refusal::busy)
        << "c has had no more turns than b: b keeps its place";
    EXPECT_FALSE(waiterRan.load());

    held.reset(); // ends the turn
    waiter.join();
    EXPECT_TRUE(waiterRan.load());
    EXPECT_EQ(gate.runningCount(), 0);
}

TEST(HashingGate, AWaiterDisplacedByANewcomerIsToldBusy)
{
    HashingGate gate({1, 1, 2, 2, 64});
    std::optional<std::variant<HashingGate::Pass, HashingGate::Refusal>> held;
    held.emplace(gate.enter({"a", "a@example.org"}));
    // a waits with one turn behind it; b has had none.
    std::atomic<bool> toldBusy{false};
    // This second claim waits behind a's own running turn, so a has one turn against b's none and
    // has to give up the only place.
    std::thread waiter([&] {
        auto entered = gate.enter({"a", "a@example.org"});
        toldBusy = std::holds_alternative<HashingGate::Refusal>(entered);
    });
    while (gate.waitingCount() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The newcomer takes the place and then blocks until the held turn ends, so it needs a thread
    // too.
    std::thread newcomer([&] { gate.enter({"b", "b@example.org"}); });

    // Waits for at least 5000 short sleeps at most, so a displacement that never happens ends in a
    // failed check instead of a hang.
    for (int waited = 0; !toldBusy && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(toldBusy.load());
    // The newcomer can finish only after this, so the turn has to end before the threads are
    // joined.
    held.reset();
    waiter.join();
    newcomer.join();
    EXPECT_EQ(gate.runningCount(), 0);
}

TEST(RequestFields, ReadsTheSameFieldsFromJsonAndForms)
{
    // The content type is matched without regard to capitals, and a charset after it is ignored.
    auto fromJson = RequestFields::parse("application/json; charset=utf-8", R"({"email":"a@b.cd","extra":null})");
    auto fromForm = RequestFields::parse("Application/X-WWW-Form-Urlencoded", "email=a%40b.cd&name=Big+Al&email=x");
    ASSERT_TRUE(std::holds_alternative<RequestFields>(fromJson));
    ASSERT_TRUE(std::holds_alternative<RequestFields>(fromForm));
    EXPECT_EQ(std::get<RequestFields>(fromJson).text("email"), "a@b.cd");
    EXPECT_FALSE(std::get<RequestFields>(fromJson).has("extra")) << "null counts as absent";
    EXPECT_EQ(std::get<RequestFields>(fromForm).text("email"), "a@b.cd") << "the first of a repeated name wins";
    EXPECT_EQ(std::get<RequestFields>(fromForm).text("name"), "Big Al");
    EXPECT_TRUE(std::holds_alternative<RequestFields>(RequestFields::parse("", ""))) << "no body, no fields";
    // A cut-off escape, a digit that is not hexadecimal, an empty name or an encoded zero byte
    // makes the whole form unreadable; the bad field is not just skipped.
    for (const char* badForm : {"a=%", "a=%4", "a=%G1", "=value", "a=%00"})
        EXPECT_FALSE(RequestFields::parseForm(badForm).has_value()) << badForm;
}

TEST(AccountPages, EscapeLeavesNoMarkupCharacters)
{
    // Every special character is replaced exactly once: the ampersands that the replacements bring
    // in are not escaped again.
    EXPECT_EQ(AccountPages::escape("<a href=\"x\">O'Neil & Sons</a>"),
              "&lt;a href=&quot;x&quot;&gt;O&#39;Neil &amp; Sons&lt;/a&gt;");
    // The last three arguments carry a quote that would end an attribute or a tag that would open.
    // None of them may appear unchanged in the page.
    const std::string form = AccountPages::resetForm("/auth/reset", "\"><script>", "x\"@example.org", "<b>");
    EXPECT_EQ(form.find("<script>"), std::string::npos);
    EXPECT_EQ(form.find("<b>"), std::string::npos);
    EXPECT_EQ(form.find("x\"@"), std::string::npos);
}

class MailOutboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(sodium_init(), 0);
        std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-outbox-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string folder;
};

TEST_F(MailOutboxTest, WritesOwnerOnlyEmlFilesAndListsThemNewestFirst)
{
    // The outbox folder does not exist yet, so open() has to create it, and the permission check
    // below covers that folder as well as the mail.
    auto outbox = MailOutbox::open(folder + "/outbox", "Brazzly <no-reply@brazzly.invalid>");
    ASSERT_TRUE(outbox.ok()) << outbox.errorText();
    // Both mails carry the same second, so the time alone cannot put them in order when they are
    // listed.
    auto first = (*outbox)->deliver({"a@example.org", "First", "Hello\nhttp://127.0.0.1/auth/verify?code=1\n", "verify"},
                                    1'700'000'000);
    auto second = (*outbox)->deliver({"b@example.org", "Second", "https://x.example/reset?code=2\nbye", "reset"},
                                     1'700'000'000);
    ASSERT_TRUE(first.ok() && second.ok());

    namespace fs = std::filesystem;
    auto permissions = fs::status(folder + "/outbox/" + *first).permissions();
    // The mask keeps only the read, write and execute bits, so other mode bits cannot disturb the
    // comparison.
    EXPECT_EQ(permissions & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(folder + "/outbox").permissions() & fs::perms::all, fs::perms::owner_all);

    auto mails = (*outbox)->list();
    ASSERT_TRUE(mails.ok());
    ASSERT_EQ(mails->size(), 2u);
    EXPECT_EQ((*mails)[0].subject, "Second") << "same second: the later one first";
    // A link ends at the line break, so the word on the next line is not part of it.
    EXPECT_EQ((*mails)[0].links, std::vector<std::string>{"https://x.example/reset?code=2"});
    EXPECT_EQ((*mails)[1].to, "a@example.org");
    EXPECT_EQ((*mails)[1].date, "Tue, 14 Nov 2023 22:13:20 +0000");
    EXPECT_EQ((*mails)[1].links, std::vector<std::string>{"http://127.0.0.1/auth/verify?code=1"});
}

TEST_F(MailOutboxTest, RefusesHeadersThatWouldAddHeaders)
{
    auto outbox = MailOutbox::open(folder, "Brazzly <no-reply@brazzly.invalid>");
    ASSERT_TRUE(outbox.ok());
    // A line break inside a recipient or subject would start a new header line. CR LF and a bare
    // LF are both refused, and the empty list at the end shows that nothing was written for them.
    EXPECT_FALSE((*outbox)->deliver({"a@example.org\r\nBcc: b@example.org", "Hi", "body", "verify"}, 0).ok());
    EXPECT_FALSE((*outbox)->deliver({"a@example.org", "Hi\nBcc: b@example.org", "body", "verify"}, 0).ok());
    // The sender is the same for all mails of an outbox, so it is checked once, when the outbox is
    // opened.
    EXPECT_FALSE(MailOutbox::open(folder, "x\r\nBcc: y").ok());
    auto mails = (*outbox)->list();
    ASSERT_TRUE(mails.ok());
    EXPECT_TRUE(mails->empty());
}

} // namespace
} // namespace server::accounts
