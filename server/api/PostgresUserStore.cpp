/*
 * Turns each user, survey and usage call into one SQL statement on a connection leased for that
 * call. A failed lease or statement goes back to the caller as an error, while a missing row is a
 * normal answer: an empty optional, false or zero. The small helpers below make that distinction
 * for most methods. Counts are written to shards and summed again when read, and day ranges are
 * compared as text, which works because the days sort by their digits.
 */
#include "server/api/PostgresUserStore.h"

#include "server/PostgresRecords.h"

namespace server {

namespace {

platform::Status statusOf(const platform::Result<platform::PostgresRows>& ran)
{
    if (!ran)
        return ran.error();
    return {};
}

// Reads the first column of the first row. No row and a value that cannot be read as a number both
// give 0, so only a failed statement is an error.
platform::Result<std::int64_t> firstNumber(const platform::Result<platform::PostgresRows>& rows)
{
    if (!rows)
        return rows.error();
    return rows->rowCount() ? rows->integer(0, 0).value_or(0) : std::int64_t{0};
}

// Keeps three outcomes apart: an error, a successful read that found nothing, and the first
// record.
template <class Value>
platform::Result<std::optional<Value>> firstOf(platform::Result<std::vector<Value>> rows)
{
    if (!rows)
        return rows.error();
    if (rows->empty())
        return std::optional<Value>();
    return std::optional<Value>(std::move(rows->front()));
}

} // namespace

// Verification is set only on insert, as 0 and the unknown date. The update part leaves both
// columns out, so saving a known user again changes the profile but keeps the verification.
platform::Status PostgresUserStore::saveUser(const User& user)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return statusOf(lease->connection().run(
        "INSERT INTO app_user (userid, username, email, postcode, phonenumber, measuring, verified, verifieddate) "
        "VALUES ($1, $2, $3, $4, $5, $6, 0, $7) ON CONFLICT (userid) DO UPDATE SET username = excluded.username, "
        "email = excluded.email, postcode = excluded.postcode, phonenumber = excluded.phonenumber, "
        "measuring = excluded.measuring",
        user.userid, user.username, user.email, user.postcode, user.phonenumber, user.measuring, unknownDate));
}

platform::Result<std::optional<UserStore::User>> PostgresUserStore::findUser(const std::string& userid)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return firstOf(
        PostgresRecords::select<User>(lease->connection(), "SELECT * FROM app_user WHERE userid = $1", userid));
}

// PostgreSQL runs survey_gone although the final SELECT does not use it. The count covers app_user
// alone, so a survey without a user is deleted too, yet the answer is false.
platform::Result<bool> PostgresUserStore::deleteUser(const std::string& userid)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // One statement: the survey and the user go together or not at all.
    auto deleted = firstNumber(lease->connection().run(
        "WITH survey_gone AS (DELETE FROM survey WHERE userid = $1), "
        "user_gone AS (DELETE FROM app_user WHERE userid = $1 RETURNING 1) SELECT count(*) FROM user_gone",
        userid));
    if (!deleted)
        return deleted.error();
    return *deleted > 0;
}

// The first verification replaces the unknown date; a later one keeps the stored date and returns
// that instead of its own. The second of two simultaneous updates waits for the row lock and then
// evaluates the CASE on the date the first one wrote.
platform::Result<std::optional<std::string>> PostgresUserStore::markVerified(const std::string& userid,
                                                                             const std::string& date)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // One statement, so two verifications arriving together (on any two
    // instances) cannot both see the unknown date and write different ones.
    auto rows = lease->connection().run(
        "UPDATE app_user SET verified = 1, verifieddate = CASE WHEN verifieddate = $1 THEN $2 ELSE verifieddate END "
        "WHERE userid = $3 RETURNING verifieddate",
        unknownDate, date, userid);
    if (!rows)
        return rows.error();
    // No updated row means there is no such user, which is an empty optional and not an error.
    if (rows->rowCount() == 0)
        return std::optional<std::string>();
    return std::optional<std::string>(std::string(rows->text(0, 0)));
}

platform::Result<std::optional<brazzly::surveyMap>> PostgresUserStore::findSurvey(const std::string& userid)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return firstOf(PostgresRecords::select<brazzly::surveyMap>(lease->connection(),
                                                               "SELECT * FROM survey WHERE userid = $1", userid));
}

// A user has one survey row, so saving again replaces all the answers and the day, with nothing
// kept from the earlier survey.
platform::Status PostgresUserStore::saveSurvey(const brazzly::surveyMap& survey, const std::string& when)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return statusOf(lease->connection().run(
        "INSERT INTO survey (userid, comment, recipes, shoppinglist, easeofuse, layout, price, saved_day) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (userid) DO UPDATE SET comment = excluded.comment, "
        "recipes = excluded.recipes, shoppinglist = excluded.shoppinglist, easeofuse = excluded.easeofuse, "
        "layout = excluded.layout, price = excluded.price, saved_day = excluded.saved_day",
        survey.userid, survey.comment, survey.recipes, survey.shoppinglist, survey.easeofuse, survey.layout,
        survey.price, dayOf(when)));
}

// The shard runs from 0 to m_countShards - 1: with 8 shards, a random value of 0.7 gives
// floor(5.6), shard 5. The day's row takes its item and shard from the row that total returns. An
// id not in ingredient selects nothing, so neither table is written, the count is 0 and the answer
// is false.
platform::Result<bool> PostgresUserStore::countIngredientAdded(int item, const std::string& when)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // The total and the day's count in one statement, so they move together,
    // on one shard picked at random for this write.
    auto counted = firstNumber(lease->connection().run(
        "WITH pick AS (SELECT floor(random() * $3::integer)::smallint AS shard), "
        "total AS (INSERT INTO ingredient_usage (item, shard, times_added) SELECT id, pick.shard, 1 "
        "FROM ingredient, pick WHERE id = $1 "
        "ON CONFLICT (item, shard) DO UPDATE SET times_added = ingredient_usage.times_added + 1 RETURNING item, shard), "
        "today AS (INSERT INTO ingredient_usage_day (item, day, shard, times_added) SELECT item, $2, shard, 1 FROM total "
        "ON CONFLICT (item, day, shard) DO UPDATE SET times_added = ingredient_usage_day.times_added + 1 RETURNING item) "
        "SELECT count(*) FROM today",
        item, dayOf(when), m_countShards));
    if (!counted)
        return counted.error();
    return *counted > 0;
}

platform::Status PostgresUserStore::countStoreVisit(const std::string& when)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return statusOf(lease->connection().run("INSERT INTO store_visit (visited) VALUES ($1)", when));
}

// Adds up the item's shards, so rows holding 3, 0 and 4 give 7. Without any rows the sum is null,
// which coalesce turns into 0; the cast fixes the type that firstNumber reads.
platform::Result<int> PostgresUserStore::ingredientAddedCount(int item)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto count =
        firstNumber(lease->connection().run("SELECT coalesce(sum(times_added), 0)::bigint FROM ingredient_usage WHERE item = $1", item));
    if (!count)
        return count.error();
    return static_cast<int>(*count);
}

platform::Result<int> PostgresUserStore::storeVisitCount()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto count = firstNumber(lease->connection().execute("SELECT count(*) FROM store_visit"));
    if (!count)
        return count.error();
    return static_cast<int>(*count);
}

// Sums the shards into one row per item and day, both end days included; a day without additions
// has no row. The left join keeps counts whose ingredient is gone, with an empty name. The "C"
// collation compares bytes, so the order does not depend on the database's locale.
platform::Result<std::vector<UserStore::DayCount>> PostgresUserStore::ingredientAddedByDay(const std::string& first,
                                                                                          const std::string& last)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return PostgresRecords::select<DayCount>(
        lease->connection(),
        "SELECT d.item, coalesce(i.name, '') AS name, d.day, sum(d.times_added)::bigint AS count FROM ingredient_usage_day d "
        "LEFT JOIN ingredient i ON i.id = d.item WHERE d.day COLLATE \"C\" BETWEEN $1 AND $2 "
        "GROUP BY d.item, i.name, d.day ORDER BY d.day COLLATE \"C\", d.item",
        first, last);
}

// The bounds lose their dashes to match the stored digits. The first day's eight digits sort
// before any minute of that day, and the last day's digits followed by 9999 sort after its 2359,
// so both days count in full. Grouping and ordering by 3 mean the day column. Item 0 and the empty
// name only fill out the DayCount record.
platform::Result<std::vector<UserStore::DayCount>> PostgresUserStore::storeVisitsByDay(const std::string& first,
                                                                                      const std::string& last)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // Visits are kept one row each, with their minute as YYYYMMDDhhmm.
    return PostgresRecords::select<DayCount>(
        lease->connection(),
        "SELECT 0 AS item, '' AS name, substr(visited, 1, 4) || '-' || substr(visited, 5, 2) || '-' || "
        "substr(visited, 7, 2) AS day, count(*) AS count FROM store_visit "
        "WHERE visited COLLATE \"C\" >= replace($1, '-', '') AND visited COLLATE \"C\" < replace($2, '-', '') || '9999' "
        "GROUP BY 3 ORDER BY 3",
        first, last);
}

// A survey with an empty saved_day is returned whatever the range, since it cannot be placed in
// one; the others must fall between the two days, ends included.
platform::Result<std::vector<UserStore::DatedSurvey>> PostgresUserStore::surveys(const std::string& first,
                                                                                 const std::string& last)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return PostgresRecords::select<DatedSurvey>(
        lease->connection(),
        "SELECT userid, comment, recipes, shoppinglist, easeofuse, layout, price, saved_day FROM survey "
        "WHERE saved_day = '' OR saved_day COLLATE \"C\" BETWEEN $1 AND $2 ORDER BY userid COLLATE \"C\"",
        first, last);
}

} // namespace server
