/*
 * Checks that a statement cache prepares each SQL text once and lends the statement out through
 * leases. Each test runs on a fresh in-memory database with three rows, and goes through the lease
 * helper unless it expects the prepare to fail. When a lease goes, its statement is reset and its
 * bindings are cleared, ready for the next lease of the same text. Raw statement handles are
 * compared to tell a reused statement from a new one.
 */
#include "platform/sqlite/SqliteStatementCache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

using platform::SqliteDatabase;
using platform::SqliteStatementCache;
using platform::SqliteStep;

namespace {

class SqliteStatementCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = SqliteDatabase::open(":memory:");
        ASSERT_TRUE(opened.ok()) << opened.errorText();
        database.emplace(std::move(opened).value());
        ASSERT_TRUE(database->exec("CREATE TABLE v (id INTEGER PRIMARY KEY); INSERT INTO v VALUES (1), (2), (3)").ok());
    }

    // Use this only for SQL that should prepare, as a failure here fails the test. The statement
    // counts as in use until the returned lease goes out of scope.
    SqliteStatementCache::Lease lease(const std::string& sql)
    {
        auto prepared = cache.prepare(*database, sql);
        EXPECT_TRUE(prepared.ok()) << sql << ": " << (prepared ? "" : prepared.errorText());
        return std::move(prepared).value();
    }

    // Declared before the cache, so the cache and its statements go first, while the connection is
    // still open.
    std::optional<SqliteDatabase> database;
    SqliteStatementCache cache;
};

TEST_F(SqliteStatementCacheTest, ATextIsPreparedOnceAndEachLeaseStartsAfresh)
{
    const std::string sql = "SELECT id, ? FROM v ORDER BY id";
    sqlite3_stmt* first = nullptr;
    {
        auto held = lease(sql);
        first = held->handle();
        ASSERT_TRUE(held->bindText(1, "bound").ok());
        ASSERT_EQ(*held->step(), SqliteStep::row);
        EXPECT_EQ(held->columnText(1), "bound");
        // Left on its first row, as a read that stops early leaves it.
    }
    // The raw handle is still valid after the lease because the cache keeps the statement.
    EXPECT_EQ(sqlite3_stmt_busy(first), 0) << "reset when its lease went: no read left open";

    auto again = lease(sql);
    EXPECT_EQ(again->handle(), first);
    ASSERT_EQ(*again->step(), SqliteStep::row);
    EXPECT_EQ(again->columnInt(0), 1) << "from the first row again";
    EXPECT_TRUE(again->columnIsNull(1)) << "the last lease's value is gone";
    EXPECT_EQ(cache.size(), 1u);
}

TEST_F(SqliteStatementCacheTest, ATextInUseGetsAStatementOfItsOwn)
{
    const std::string sql = "SELECT id FROM v WHERE id > ? ORDER BY id";
    auto outer = lease(sql);
    sqlite3_stmt* kept = outer->handle();
    ASSERT_TRUE(outer->bindInt(1, 1).ok());
    ASSERT_EQ(*outer->step(), SqliteStep::row);
    {
        auto inner = lease(sql);
        EXPECT_NE(inner->handle(), kept);
        ASSERT_TRUE(inner->bindInt(1, 2).ok());
        ASSERT_EQ(*inner->step(), SqliteStep::row);
        // Bound to 2, the inner query starts at id 3, while the outer one, bound to 1, stays on id
        // 2.
        EXPECT_EQ(inner->columnInt(0), 3);
    }
    EXPECT_EQ(outer->columnInt(0), 2) << "the inner use left the outer statement where it was";
    ASSERT_EQ(*outer->step(), SqliteStep::row);
    EXPECT_EQ(outer->columnInt(0), 3);
    EXPECT_EQ(cache.size(), 1u) << "the inner statement is not kept";
}

TEST_F(SqliteStatementCacheTest, FailuresAreNotKeptAndTheNumberKeptIsBounded)
{
    auto wrong = cache.prepare(*database, "SELECT nothing FROM nowhere");
    EXPECT_FALSE(wrong.ok());
    auto two = cache.prepare(*database, "SELECT 1; SELECT 2");
    EXPECT_FALSE(two.ok()) << "one statement per text, as SqliteDatabase::prepare";
    EXPECT_EQ(cache.size(), 0u);

    // Each number makes a different text, so the last five come when the cache is already full.
    for (std::size_t n = 0; n < SqliteStatementCache::capacity + 5; ++n) {
        auto each = lease("SELECT " + std::to_string(n));
        ASSERT_EQ(*each->step(), SqliteStep::row);
        EXPECT_EQ(each->columnInt(0), static_cast<int>(n)) << "texts past the bound still run";
    }
    EXPECT_EQ(cache.size(), SqliteStatementCache::capacity);
}

} // namespace
