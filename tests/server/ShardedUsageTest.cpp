// Usage counts on PostgreSQL kept over shard rows: increments from many
// connections at once all counted, read back as one total per ingredient
// and per day, and counts kept before the shards were there still read.

#include "ServerTestSupport.h"

#include "platform/postgres/PostgresConnection.h"
#include "platform/postgres/PostgresMigrations.h"
#include "platform/postgres/PostgresPool.h"
#include "server/PostgresCatalogueSchema.h"
#include "server/api/PostgresUserStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using server::UserStore;

platform::PostgresConnection connect(const std::string& url)
{
    auto connection = platform::PostgresConnection::open(url);
    if (!connection)
        throw std::runtime_error(connection.errorText());
    return std::move(*connection);
}

void runAll(platform::PostgresConnection& connection, std::initializer_list<const char*> statements)
{
    for (const char* sql : statements) {
        auto done = connection.execute(sql);
        ASSERT_TRUE(done) << sql << ": " << done.errorText();
    }
}

std::vector<std::tuple<int, std::string, std::string, int>> byDay(UserStore& store)
{
    auto rows = store.ingredientAddedByDay("2026-01-01", "2027-12-31");
    EXPECT_TRUE(rows) << rows.errorText();
    std::vector<std::tuple<int, std::string, std::string, int>> seen;
    for (const auto& row : rows.valueOr({}))
        seen.emplace_back(row.item, row.name, row.day, row.count);
    return seen;
}

TEST(ShardedUsage, CountsKeptBeforeTheShardsAndConcurrentIncrementsReadAsOneTotal)
{
    const std::string url = server_test::freshPostgresDatabase();
    auto connection = connect(url);
    // The schema as the step before the shards left it, with counts in it.
    auto steps = server::PostgresCatalogueSchema::track().steps;
    const platform::PostgresSchemaTrack before[] = {{"catalogue", steps.first(steps.size() - 1)}};
    ASSERT_TRUE(platform::PostgresMigrations::apply(connection, before, 1));
    runAll(connection, {"INSERT INTO shopping_category VALUES (1, 'Meat', 1)",
                        "INSERT INTO ingredient VALUES (7, 'Brisket', 'Brisket', 1), (8, 'Rub', 'Rub', 1)",
                        "INSERT INTO ingredient_usage VALUES (7, 5), (8, 2)",
                        "INSERT INTO ingredient_usage_day VALUES (7, '2026-12-31', 3), (7, '2027-01-01', 2), "
                        "(8, '2027-01-01', 2)"});
    const platform::PostgresSchemaTrack all[] = {server::PostgresCatalogueSchema::track()};
    auto migrated = platform::PostgresMigrations::apply(connection, all, 1);
    ASSERT_TRUE(migrated) << migrated.errorText();
    EXPECT_EQ(*migrated, 1);

    constexpr int writers = 12;
    constexpr int eachWrites = 25;
    platform::PostgresPool pool({.url = url, .size = writers});
    server::PostgresUserStore store(pool, 4);
    EXPECT_EQ(store.ingredientAddedCount(7).valueOr(-1), 5);
    EXPECT_EQ(store.ingredientAddedCount(8).valueOr(-1), 2);
    EXPECT_EQ(store.ingredientAddedCount(9).valueOr(-1), 0);
    using Row = std::tuple<int, std::string, std::string, int>;
    EXPECT_EQ(byDay(store), (std::vector<Row>{{7, "Brisket", "2026-12-31", 3},
                                              {7, "Brisket", "2027-01-01", 2},
                                              {8, "Rub", "2027-01-01", 2}}));

    // Every writer on a connection of its own, all on the same ingredient
    // and two days, the old day's shard-0 row among them.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer) {
        threads.emplace_back([&, writer] {
            for (int i = 0; i < eachWrites; ++i) {
                const char* when = (writer + i) % 2 ? "202701011200" : "202701020900";
                auto counted = store.countIngredientAdded(7, when);
                if (!counted || !*counted) {
                    if (!counted && failures++ == 0)
                        ADD_FAILURE() << counted.errorText();
                    else if (counted)
                        ++failures;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_EQ(failures.load(), 0);
    const int total = writers * eachWrites;
    EXPECT_EQ(store.ingredientAddedCount(7).valueOr(-1), 5 + total);
    EXPECT_EQ(store.ingredientAddedCount(8).valueOr(-1), 2);
    EXPECT_EQ(byDay(store), (std::vector<Row>{{7, "Brisket", "2026-12-31", 3},
                                              {7, "Brisket", "2027-01-01", 2 + total / 2},
                                              {8, "Rub", "2027-01-01", 2},
                                              {7, "Brisket", "2027-01-02", total / 2}}));
    // The writes went to more than one row, within the shards asked for.
    auto shards = connection.execute("SELECT count(*), min(shard), max(shard) FROM ingredient_usage WHERE item = 7");
    ASSERT_TRUE(shards) << shards.errorText();
    EXPECT_GT(shards->integer(0, 0).value_or(0), 1);
    EXPECT_GE(shards->integer(0, 1).value_or(-1), 0);
    EXPECT_LE(shards->integer(0, 2).value_or(99), 3);

    // An ingredient not in the catalogue is not counted on any shard.
    EXPECT_EQ(store.countIngredientAdded(9, "202701011200").valueOr(true), false);
    EXPECT_EQ(store.ingredientAddedCount(9).valueOr(-1), 0);
}

} // namespace
