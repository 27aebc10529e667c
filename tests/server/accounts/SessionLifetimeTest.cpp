// How sessions end and survive: signing out, the grace time of a replaced
// refresh token (on SQLite and on PostgreSQL), and a data folder written by
// an earlier version.

#include "tests/server/accounts/DirectAccountService.h"

#include "platform/files/Files.h"
#include "platform/sqlite/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace server::accounts {
namespace {

using test::DirectAccountService;
using test::DirectAnswer;

class SessionEnd : public ::testing::TestWithParam<test::Backend> {};
class RefreshGrace : public ::testing::TestWithParam<test::Backend> {};

constexpr const char* password = "grill-master-42";

// A successful call changes the session: it replaces the token it was given, so the order of
// refreshes in a test matters.
DirectAnswer refresh(DirectAccountService& service, const std::string& token)
{
    return service.call("refresh", {{"refreshToken", token}});
}

// Serves as the probe for whether an ID token's session is still alive.
DirectAnswer getUser(DirectAccountService& service, const std::string& idToken)
{
    return service.call("getUser", {{"idToken", idToken}});
}

TEST_P(SessionEnd, SigningOutEndsTheSessionOfEitherToken)
{
    struct Case {
        const char* field;
    };
    for (const Case c : {Case{"refreshToken"}, Case{"idToken"}}) {
        SCOPED_TRACE(c.field);
        DirectAccountService service(GetParam());
        auto ended = service.signUp("cook@example.org", password);
        auto other = service.call("signIn", {{"email", "cook@example.org"}, {"password", password}}).json;

        const std::string token = std::string(c.field) == "idToken" ? ended.idToken : ended.refreshToken;
        DirectAnswer out = service.call("signOut", {{c.field, token}});
        EXPECT_EQ(out.status, 200);

        EXPECT_EQ(getUser(service, ended.idToken).errorCode(), "InvalidToken");
        EXPECT_EQ(refresh(service, ended.refreshToken).errorCode(), "InvalidToken");
        EXPECT_EQ(getUser(service, other.value("idToken", "")).status, 200) << "another session stays";
        EXPECT_EQ(service.call("signOut", {{c.field, token}}).status, 200) << "signing out twice is no error";
    }
}

TEST_P(SessionEnd, SigningOutAfterARenewalWithTheOldRefreshTokenEndsTheRenewedSession)
{
    DirectAccountService service(GetParam());
    auto first = service.signUp("cook@example.org", password);
    DirectAnswer renewed = refresh(service, first.refreshToken);
    ASSERT_EQ(renewed.status, 200);

    EXPECT_EQ(service.call("signOut", {{"refreshToken", first.refreshToken}}).status, 200);
    EXPECT_EQ(getUser(service, renewed.json.value("idToken", "")).errorCode(), "InvalidToken");
}

TEST_P(RefreshGrace, AReplacedRefreshTokenWorksOnceMoreWithinTheGraceTime)
{
    DirectAccountService service(GetParam());
    auto first = service.signUp("cook@example.org", password);
    DirectAnswer renewed = refresh(service, first.refreshToken);
    ASSERT_EQ(renewed.status, 200);
    const std::string unkept = renewed.json.value("refreshToken", "");

    // The app never kept the renewed token and comes back with the old one.
    service.advanceClock(60);
    DirectAnswer again = refresh(service, first.refreshToken);
    ASSERT_EQ(again.status, 200) << again.json.dump();
    EXPECT_EQ(getUser(service, again.json.value("idToken", "")).status, 200);

    EXPECT_EQ(refresh(service, first.refreshToken).errorCode(), "InvalidToken") << "once more, not twice";
    EXPECT_EQ(refresh(service, unkept).errorCode(), "InvalidToken") << "the token nobody kept is gone";
    EXPECT_EQ(refresh(service, again.json.value("refreshToken", "")).status, 200);
}

TEST_P(RefreshGrace, AfterTheGraceTimeTheReplacedTokenIsRefused)
{
    DirectAccountService service(GetParam());
    auto first = service.signUp("cook@example.org", password);
    DirectAnswer renewed = refresh(service, first.refreshToken);
    ASSERT_EQ(renewed.status, 200);

    service.advanceClock(5 * 60);
    EXPECT_EQ(refresh(service, first.refreshToken).errorCode(), "InvalidToken");
    EXPECT_EQ(refresh(service, renewed.json.value("refreshToken", "")).status, 200);
}

TEST_P(RefreshGrace, ReauthenticationKeepsTheReplacedTokenForTheGraceTimeToo)
{
    DirectAccountService service(GetParam());
    auto first = service.signUp("cook@example.org", password);
    DirectAnswer fresh = service.call(
        "reauthenticate", {{"idToken", first.idToken}, {"email", "cook@example.org"}, {"password", password}});
    ASSERT_EQ(fresh.status, 200);

    EXPECT_EQ(refresh(service, first.refreshToken).status, 200);
}

// --- Files -------------------------------------------------------------------------------

unsigned modeOf(const std::string& path)
{
    struct stat info {};
    // A missing file gives 0, which matches none of the expected modes. The mask removes the file
    // type, so 0100600 becomes 0600.
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

BRAZZLY_ON_EACH_BACKEND(SessionEnd);
BRAZZLY_ON_EACH_BACKEND(RefreshGrace);

TEST(AccountFiles, TheDatabaseAndItsJournalsAreTheOwnersOnly)
{
    DirectAccountService service;
    service.signUp("cook@example.org", password);
    const std::string database = service.service().databasePath();

    EXPECT_EQ(modeOf(database), 0600u);
    // SQLite's write-ahead log holds recently written rows, so it needs the same protection as the
    // database. The sign-up has written to it, and the service is still open, so the file is
    // there.
    EXPECT_EQ(modeOf(database + "-wal"), 0600u);

    // A file an earlier version left readable is tightened at the next start.
    ASSERT_EQ(::chmod(database.c_str(), 0644), 0);
    service.reopen();
    EXPECT_EQ(modeOf(database), 0600u);
}

TEST(AccountFiles, HalfWrittenMailsAreRemovedAtStart)
{
    DirectAccountService service;
    auto tokens = service.signUp("cook@example.org", password);
    // Puts one finished mail in the outbox, so the test can tell a clean-up of leftovers from one
    // that empties the folder.
    ASSERT_EQ(service.call("sendVerification", {{"idToken", tokens.idToken}}).status, 200);
    const std::string outbox = platform::joinPath(service.dataFolder(), AccountService::outboxFolderName);
    // The name contains "-verify.eml" like a finished mail, but starts with a dot and ends in a
    // temporary suffix. Looking for the kind anywhere in the name would confuse the two.
    const std::string leftover = ".20240518-142203-0007-a1b2c3d4-verify.eml.tmp-4242-3";
    ASSERT_TRUE(platform::writeFileAtomically(platform::joinPath(outbox, leftover), "From: half").ok());

    service.reopen();

    auto names = service.outboxFiles();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].ends_with("-verify.eml")) << "the finished mail stays";
}

TEST(AccountFiles, ADatabaseOfAnEarlierVersionGetsTheNewColumnsAndKeepsItsSessions)
{
    DirectAccountService service;
    auto tokens = service.signUp("cook@example.org", password);
    const std::string database = service.service().databasePath();
    {
        // As an earlier version made it: sessions without the columns of a
        // replaced refresh token.
        auto db = platform::SqliteDatabase::open(database);
        ASSERT_TRUE(db.ok());
        // SQLite refuses to drop a column that an index uses, so the index has to go first.
        ASSERT_TRUE(db->exec("DROP INDEX IF EXISTS sessions_by_previous_refresh;"
                             "ALTER TABLE sessions DROP COLUMN previous_refresh_until;"
                             "ALTER TABLE sessions DROP COLUMN previous_refresh_digest;")
                        .ok());
    }
    service.reopen();

    // The ID token from before the change still works, so its session row survived the upgrade.
    EXPECT_EQ(getUser(service, tokens.idToken).status, 200);
    DirectAnswer renewed = refresh(service, tokens.refreshToken);
    ASSERT_EQ(renewed.status, 200) << renewed.json.dump();
    // This second use of the same token is recognised only through the columns that were dropped,
    // so it shows that they are back and being filled.
    EXPECT_EQ(refresh(service, tokens.refreshToken).status, 200) << "the grace time works on the upgraded file";
}

} // namespace
} // namespace server::accounts
