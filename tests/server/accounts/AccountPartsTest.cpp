// The account service's parts on their own: field rules, password hashes,
// the hashing gate, the sign-in limit, request bodies and the outbox.

#include "server/accounts/AccountFieldRules.h"
#include "server/accounts/AccountPages.h"
#include "server/accounts/HashingGate.h"
#include "server/accounts/MailOutbox.h"
#include "server/accounts/PasswordHasher.h"
#include "server/accounts/RequestFields.h"
#include "server/accounts/SecretToken.h"
#include "server/accounts/SignInLimiter.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

namespace server::accounts {
namespace {

TEST(AccountFieldRules, AcceptsOrdinaryAddressesAndRefusesMalformedOnes)
{
    for (const char* good : {"cook@example.org", "Big.Al+ribs@grill.example.co.uk", "o'neil&sons@example.org",
                             "a@b.cd", "x_y-z@sub-domain.example.org"})
        EXPECT_TRUE(AccountFieldRules::isValidEmail(good)) << good;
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
    for (const char* bad : {"tab\there", "line\nbreak", "del\x7F", "\xC2\x85", "\xC3", "\xC0\xAF", "\xED\xA0\x80"})
        EXPECT_FALSE(AccountFieldRules::isCleanText(bad)) << bad;
}

TEST(PasswordHasher, MakesArgon2idHashesThatOnlyTheRightPasswordMatches)
{
    ASSERT_GE(sodium_init(), 0);
    PasswordHasher hasher(PasswordCost::cheapForTestsOnly);
    auto first = hasher.hash("grill-master-42");
    auto second = hasher.hash("grill-master-42");
    ASSERT_TRUE(first.ok() && second.ok());

    EXPECT_TRUE(first->starts_with("$argon2id$")) << *first;
    EXPECT_NE(*first, *second) << "each hash has its own salt";
    EXPECT_TRUE(hasher.verify(*first, "grill-master-42"));
    EXPECT_FALSE(hasher.verify(*first, "grill-master-43"));
    EXPECT_FALSE(hasher.verify(*first, ""));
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
        EXPECT_TRUE(seen.insert(token).second) << "a token came twice";
    }
    const std::string token = *seen.begin();
    EXPECT_EQ(SecretToken::digest(token).size(), 64u);
    EXPECT_EQ(SecretToken::digest(token), SecretToken::digest(token));
    EXPECT_NE(SecretToken::digest(token), SecretToken::digest(token.substr(1) + "A"));
    EXPECT_TRUE(SecretToken::sameDigest(SecretToken::digest(token), SecretToken::digest(token)));
    EXPECT_FALSE(SecretToken::sameDigest(SecretToken::digest(token), SecretToken::digest(token).substr(1)));
    for (const std::string& bad : {std::string(), std::string(42, 'a'), std::string(44, 'a'), std::string(42, 'a') + "=",
                                   std::string(42, 'a') + "/"})
        EXPECT_FALSE(SecretToken::hasTokenShape(bad)) << bad;
}

TEST(SignInLimiter, CountsFailuresPerAccountInASlidingWindow)
{
    SignInLimiter limiter(3, 60);
    limiter.recordFailure(1, 100);
    limiter.recordFailure(1, 110);
    EXPECT_FALSE(limiter.isLimited(1, 110));
    limiter.recordFailure(1, 120);
    EXPECT_TRUE(limiter.isLimited(1, 120));
    EXPECT_FALSE(limiter.isLimited(2, 120)) << "another account";
    EXPECT_TRUE(limiter.isLimited(1, 159));
    EXPECT_FALSE(limiter.isLimited(1, 160)) << "the failure at 100 has left the window";
    limiter.recordFailure(1, 161);
    EXPECT_TRUE(limiter.isLimited(1, 161));
    limiter.clear(1);
    EXPECT_FALSE(limiter.isLimited(1, 161));
}

TEST(HashingGate, AFullQueueIsRefusedAtOnceInsteadOfHoldingAThread)
{
    HashingGate gate({1, 0});
    auto first = gate.enter();
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(gate.enter().has_value()) << "no queue: busy at once";
    first.reset();
    EXPECT_TRUE(gate.enter().has_value()) << "the turn is free again";
}

TEST(HashingGate, WaitersGetTheirTurnInsteadOfRunningAlongside)
{
    HashingGate gate({1, 1});
    auto held = gate.enter();
    ASSERT_TRUE(held.has_value());

    std::atomic<bool> waiterRan{false};
    std::thread waiter([&] {
        auto turn = gate.enter();
        waiterRan = turn.has_value();
    });
    while (gate.waitingCount() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(gate.enter().has_value()) << "one running and one waiting: the third is refused";
    EXPECT_FALSE(waiterRan.load());
    EXPECT_EQ(gate.runningCount(), 1);

    held.reset();
    waiter.join();
    EXPECT_TRUE(waiterRan.load());
    EXPECT_EQ(gate.runningCount(), 0);
}

TEST(RequestFields, ReadsTheSameFieldsFromJsonAndForms)
{
    auto fromJson = RequestFields::parse("application/json; charset=utf-8", R"({"email":"a@b.cd","extra":null})");
    auto fromForm = RequestFields::parse("Application/X-WWW-Form-Urlencoded", "email=a%40b.cd&name=Big+Al&email=x");
    ASSERT_TRUE(std::holds_alternative<RequestFields>(fromJson));
    ASSERT_TRUE(std::holds_alternative<RequestFields>(fromForm));
    EXPECT_EQ(std::get<RequestFields>(fromJson).text("email"), "a@b.cd");
    EXPECT_FALSE(std::get<RequestFields>(fromJson).has("extra")) << "null counts as absent";
    EXPECT_EQ(std::get<RequestFields>(fromForm).text("email"), "a@b.cd") << "the first of a repeated name wins";
    EXPECT_EQ(std::get<RequestFields>(fromForm).text("name"), "Big Al");
    EXPECT_TRUE(std::holds_alternative<RequestFields>(RequestFields::parse("", ""))) << "no body, no fields";
    for (const char* badForm : {"a=%", "a=%4", "a=%G1", "=value", "a=%00"})
        EXPECT_FALSE(RequestFields::parseForm(badForm).has_value()) << badForm;
}

TEST(AccountPages, EscapeLeavesNoMarkupCharacters)
{
    EXPECT_EQ(AccountPages::escape("<a href=\"x\">O'Neil & Sons</a>"),
              "&lt;a href=&quot;x&quot;&gt;O&#39;Neil &amp; Sons&lt;/a&gt;");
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
    auto outbox = MailOutbox::open(folder + "/outbox", "Brazzly <no-reply@brazzly.invalid>");
    ASSERT_TRUE(outbox.ok()) << outbox.errorText();
    auto first = (*outbox)->deliver({"a@example.org", "First", "Hello\nhttp://127.0.0.1/auth/verify?code=1\n", "verify"},
                                    1'700'000'000);
    auto second = (*outbox)->deliver({"b@example.org", "Second", "https://x.example/reset?code=2\nbye", "reset"},
                                     1'700'000'000);
    ASSERT_TRUE(first.ok() && second.ok());

    namespace fs = std::filesystem;
    auto permissions = fs::status(folder + "/outbox/" + *first).permissions();
    EXPECT_EQ(permissions & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(folder + "/outbox").permissions() & fs::perms::all, fs::perms::owner_all);

    auto mails = (*outbox)->list();
    ASSERT_TRUE(mails.ok());
    ASSERT_EQ(mails->size(), 2u);
    EXPECT_EQ((*mails)[0].subject, "Second") << "same second: the later one first";
    EXPECT_EQ((*mails)[0].links, std::vector<std::string>{"https://x.example/reset?code=2"});
    EXPECT_EQ((*mails)[1].to, "a@example.org");
    EXPECT_EQ((*mails)[1].date, "Tue, 14 Nov 2023 22:13:20 +0000");
    EXPECT_EQ((*mails)[1].links, std::vector<std::string>{"http://127.0.0.1/auth/verify?code=1"});
}

TEST_F(MailOutboxTest, RefusesHeadersThatWouldAddHeaders)
{
    auto outbox = MailOutbox::open(folder, "Brazzly <no-reply@brazzly.invalid>");
    ASSERT_TRUE(outbox.ok());
    EXPECT_FALSE((*outbox)->deliver({"a@example.org\r\nBcc: b@example.org", "Hi", "body", "verify"}, 0).ok());
    EXPECT_FALSE((*outbox)->deliver({"a@example.org", "Hi\nBcc: b@example.org", "body", "verify"}, 0).ok());
    EXPECT_FALSE(MailOutbox::open(folder, "x\r\nBcc: y").ok());
    auto mails = (*outbox)->list();
    ASSERT_TRUE(mails.ok());
    EXPECT_TRUE(mails->empty());
}

} // namespace
} // namespace server::accounts
