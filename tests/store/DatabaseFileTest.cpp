#include "tests/support/app/AppHarness.h"

#include "app/dinevoManager.h"
#include "platform/files/Files.h"
#include "platform/prefs/PreferencesStore.h"
#include "store/LocalDatabaseFile.h"
#include "store/dvLocalDatabase.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

class DatabaseFile : public ::testing::Test {
protected:
    void write(const std::string& path, const std::string& bytes)
    {
        ASSERT_TRUE(platform::writeFileAtomically(path, bytes).ok());
    }

    AppHarness app;
};

TEST_F(DatabaseFile, FirstStartCopiesThePreparedEmptyDatabase)
{
    ASSERT_FALSE(platform::fileExists(app.databasePath()));
    app.markOnboardingSeen();
    app.start();

    EXPECT_TRUE(platform::fileExists(app.databasePath()));
    EXPECT_TRUE(app.log().contains("copying the prepared empty one"));
    EXPECT_EQ(app.store().GetNumberUsers(), 0);
    for (const char* table : {"bz_favs", "bz_tocook", "bz_shopping", "bz_shopping_plural"}) {
        auto rows = app.store().dynamicDB->select<bz_favs>(std::string("SELECT * FROM ") + table);
        EXPECT_TRUE(rows.ok()) << table;
    }
}

TEST_F(DatabaseFile, StoredRowsSurviveARestart)
{
    app.markOnboardingSeen();
    app.start();
    app.store().AddUser("u1", "Sam", "sam@example.org", "", "", 1, 1, "202401021530");
    app.log().clear();

    app.restart();

    EXPECT_FALSE(app.log().contains("prepared"));
    EXPECT_EQ(app.store().GetUserID(), "u1");
    EXPECT_EQ(app.shownPanel(), 1);
}

TEST_F(DatabaseFile, FilesThatAreNotOurDatabaseAreKeptAsideAndReplaced)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"garbage", std::string(4096, 'x')},
        {"an empty file", ""},
        {"a cut-off header", std::string("SQLite format 3\0\x10\x00", 18)},
    };
    for (const Case& c : cases) {
        if (app.isRunning())
            app.stop();
        write(app.databasePath(), c.bytes);
        app.log().clear();
        app.markOnboardingSeen();

        app.start();

        // The damaged file is kept under another name, byte for byte.
        auto kept = platform::readFileText(LocalDatabaseFile::damagedPathFor(app.databasePath()));
        ASSERT_TRUE(kept.ok()) << c.what;
        EXPECT_EQ(*kept, c.bytes) << c.what;
        EXPECT_TRUE(app.log().contains("cannot be used")) << c.what;
        // The fresh copy works: a user can be stored and read back.
        ASSERT_TRUE(app.store().dynamicDB.has_value()) << c.what;
        app.store().AddUser("u1", "Sam", "sam@example.org", "", "", 1, 0, "000000000000");
        EXPECT_EQ(app.store().GetNumberUsers(), 1) << c.what;
        // The database is its file and the write-ahead log beside it.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::remove((app.databasePath() + suffix).c_str());
    }
}

// The store writes ahead into a log beside the file and syncs every commit.
TEST_F(DatabaseFile, TheStoreKeepsAWriteAheadLogSyncedAtEveryCommit)
{
    app.markOnboardingSeen();
    app.start();
    platform::SqliteDatabase& database = app.store().dynamicDB->database();
    for (auto [pragma, expected] : {std::pair{"PRAGMA journal_mode", "wal"}, std::pair{"PRAGMA synchronous", "2"}}) {
        auto statement = database.prepare(pragma);
        ASSERT_TRUE(statement.ok());
        ASSERT_TRUE(statement->step().ok());
        EXPECT_EQ(statement->columnText(0), expected) << pragma;
    }
}

// A log left behind by a database that is gone (deleted while the app ran,
// or by hand after a crash) is not replayed into the fresh copy.
TEST_F(DatabaseFile, ALogLeftBesideAMissingDatabaseIsNotReplayed)
{
    app.markOnboardingSeen();
    app.start();
    app.store().AddUser("u1", "Sam", "sam@example.org", "", "", 1, 1, "000000000000");
    auto log = platform::readFileBytes(app.databasePath() + "-wal");
    ASSERT_TRUE(log.ok()) << "the row is in the log until a checkpoint";
    app.stop();
    for (const char* suffix : {"", "-wal", "-shm"})
        std::remove((app.databasePath() + suffix).c_str());
    ASSERT_TRUE(platform::writeFileAtomically(app.databasePath() + "-wal", *log).ok());

    app.start();
    EXPECT_EQ(app.store().GetNumberUsers(), 0);
    EXPECT_TRUE(app.store().dynamicDB.has_value());
}

TEST_F(DatabaseFile, NoPreparedDatabaseLeavesTheStoreClosedWithALogLine)
{
    app.settings().preparedDatabase = app.dataFolder() + "/missing-prepared.db";
    app.markOnboardingSeen();
    app.start();

    EXPECT_FALSE(app.store().dynamicDB.has_value());
    EXPECT_TRUE(app.log().contains("cannot open the local database"));
    // Every user operation falls back as for an empty table.
    EXPECT_EQ(app.store().GetNumberUsers(), 0);
    EXPECT_EQ(app.store().GetUserEmail(), "UNKNOWN");
    EXPECT_FALSE(app.store().AddUser("u1", "Sam", "sam@example.org", "", "", 1, 1, "x"));
    app.store().UpdateVerifiedEmail();
    EXPECT_EQ(app.historyIds(), std::vector<int>{12}) << "a user whose row cannot be kept is not taken in";
}

TEST_F(DatabaseFile, DamagedPreferencesAreSetAsideAndTheStoreStartsEmpty)
{
    write(app.preferencesPath(), "{\"brazzly-preferences\": 1, \"values\": {\"viewedonboarding\": ");
    app.start();
    app.step(2);

    EXPECT_TRUE(platform::fileExists(app.preferencesPath() + ".damaged"));
    EXPECT_TRUE(app.log().contains(".damaged"));
    // With the key gone the onboarding shows again.
    EXPECT_TRUE(app.manager()._onboard);
}

} // namespace
} // namespace brazzly
