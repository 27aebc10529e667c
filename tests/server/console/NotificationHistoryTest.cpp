// The history of sent notifications, the same on SQLite and PostgreSQL.

#include "server/console/ConsoleSchema.h"
#include "server/console/PostgresNotificationHistory.h"
#include "server/console/SqliteNotificationHistory.h"

#include "tests/support/postgres/TestPostgresServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace {

using server::console::NotificationHistory;
using server::console::SentNotification;

// Picks the store that SetUp builds, so that each test body runs unchanged against both through
// the NotificationHistory interface.
enum class Backend { sqlite, postgres };

class NotificationHistoryTest : public testing::TestWithParam<Backend> {
protected:
    // Runs once for the suite, not per test, because starting a PostgreSQL server is the costly
    // step. Each PostgreSQL case then makes its own database on it. If the start fails, s_postgres
    // stays null, which SetUp checks before using it.
    static void SetUpTestSuite()
    {
        auto started = brazzly::testing::TestPostgresServer::start();
        ASSERT_TRUE(started) << started.errorText();
        s_postgres = std::move(*started);
    }
    static void TearDownTestSuite() { s_postgres.reset(); }

    void SetUp() override
    {
        if (GetParam() == Backend::sqlite) {
            // mkdtemp replaces the X's in place, so this has to be a writable array and not a
            // pointer to a literal.
            char folder[] = "/tmp/notification-history-XXXXXX";
            ASSERT_NE(mkdtemp(folder), nullptr);
            m_folder = folder;
            m_sqlite = std::make_unique<server::ConnectionPool>(m_folder + "/server.sqlite");
            auto history = std::make_unique<server::console::SqliteNotificationHistory>(*m_sqlite);
            ASSERT_TRUE(history->prepare());
            ASSERT_TRUE(history->prepare()) << "a second start finds the table there";
            m_history = std::move(history);
            return;
        }
        ASSERT_TRUE(s_postgres);
        // The counter lives as long as the process, so the PostgreSQL cases get history_1,
        // history_2 and so on. Each starts with an empty table, which the exact row counts in the
        // tests rely on.
        static std::atomic<int> next{0};
        const std::string name = "history_" + std::to_string(++next);
        ASSERT_TRUE(s_postgres->createDatabase(name));
        m_postgres = std::make_unique<platform::PostgresPool>(platform::PostgresPool::Options{.url = s_postgres->url(name)});
        auto lease = m_postgres->lease();
        ASSERT_TRUE(lease);
        // The console's track as the server migrates it.
        const std::vector<platform::PostgresSchemaTrack> tracks = {server::console::ConsoleSchema::track()};
        // The table comes from the migrations here, whereas the SQLite history makes its own in
        // prepare(). They have to succeed before the history is used.
        ASSERT_TRUE(platform::PostgresMigrations::apply(lease->connection(), tracks, 1));
        m_history = std::make_unique<server::console::PostgresNotificationHistory>(*m_postgres);
    }

    void TearDown() override
    {
        // The history was built over one of the pools, so it goes first. The pools follow, so that
        // the SQLite file is no longer held by the pool when its folder is removed.
        m_history.reset();
        m_sqlite.reset();
        m_postgres.reset();
        // Empty in the PostgreSQL cases, where there is no folder to remove.
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }

    NotificationHistory& history() { return *m_history; }

    static std::unique_ptr<brazzly::testing::TestPostgresServer> s_postgres;
    std::string m_folder;
    std::unique_ptr<server::ConnectionPool> m_sqlite;
    std::unique_ptr<platform::PostgresPool> m_postgres;
    std::unique_ptr<NotificationHistory> m_history;
};

std::unique_ptr<brazzly::testing::TestPostgresServer> NotificationHistoryTest::s_postgres;

TEST_P(NotificationHistoryTest, KeepsEveryFieldAndAnswersTheNewestFirst)
{
    // The quotes and the line break have to come back exactly as given, which checks that the text
    // is neither cut nor read as part of the SQL. The id is left at 0 because add() answers the
    // real one.
    const SentNotification withRecipe{0,      "editor@example.org", 1000, "New \"ribs\"", "Line one\nline 'two'",
                                      "BZY_ANDROID", 12, "Sticky Ribs", 3};
    // No recipe is nullopt here and must be read back as nullopt, not as recipe 0.
    const SentNotification plain{0, "other@example.org", 2000, "Sale", "Half price", "Quinby_Testing", std::nullopt,
                                 "", 0};
    auto first = history().add(withRecipe);
    ASSERT_TRUE(first) << first.errorText();
    auto second = history().add(plain);
    ASSERT_TRUE(second) << second.errorText();
    EXPECT_NE(*first, *second);

    auto latest = history().latest(10);
    ASSERT_TRUE(latest) << latest.errorText();
    ASSERT_EQ(latest->size(), 2u);
    const SentNotification& newest = (*latest)[0];
    // Sent at 2000, so it comes before the one sent at 1000.
    EXPECT_EQ(newest.id, *second);
    EXPECT_EQ(newest.sentBy, "other@example.org");
    EXPECT_FALSE(newest.recipeId);
    const SentNotification& older = (*latest)[1];
    EXPECT_EQ(older.id, *first);
    EXPECT_EQ(older.sentBy, withRecipe.sentBy);
    EXPECT_EQ(older.sentAt, 1000);
    EXPECT_EQ(older.title, withRecipe.title);
    EXPECT_EQ(older.text, withRecipe.text);
    EXPECT_EQ(older.topic, "BZY_ANDROID");
    EXPECT_EQ(older.recipeId, std::optional<int>(12));
    EXPECT_EQ(older.recipeName, "Sticky Ribs");
    EXPECT_EQ(older.devices, 3);
}

TEST_P(NotificationHistoryTest, AnswersAtMostTheLimit)
{
    // Sent at 100 to 104 with titles t0 to t4, so a limit of 3 must answer t4, t3 and t2.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(history().add({0, "e@example.org", 100 + i, "t" + std::to_string(i), "x", "BZY_ANDROID",
                                   std::nullopt, "", i}));
    auto latest = history().latest(3);
    ASSERT_TRUE(latest);
    ASSERT_EQ(latest->size(), 3u);
    EXPECT_EQ((*latest)[0].title, "t4");
    EXPECT_EQ((*latest)[2].title, "t2");
    // The fallback holds one blank notification, so a failed read cannot pass for the empty list
    // that a limit of 0 must give.
    EXPECT_TRUE(history().latest(0).valueOr({{}}).empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, NotificationHistoryTest, testing::Values(Backend::sqlite, Backend::postgres),
                         [](const auto& info) { return info.param == Backend::sqlite ? "sqlite" : "postgres"; });

} // namespace
