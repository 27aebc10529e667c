/*
 * Stores users, their surveys and usage counts through SQL on connections leased from a shared
 * pool. Each method takes a lease, answers its error if there is none, runs its SQL on that
 * lease's record store and hands any error on unchanged. Saving a user leaves the verification
 * columns of an existing row alone; only markVerified changes those later. The deletion needs two
 * statements and wraps them in a transaction, while the other writes are single statements. Reads
 * answer an empty optional, or a count of zero, when no row matches.
 */
#include "server/api/SqliteUserStore.h"

#include "platform/sqlite/SqliteTransaction.h"

namespace server {

namespace {

// Receives the one column that markVerified gets back from its RETURNING clause.
struct DateRow {
    std::string verifieddate;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("verifieddate", verifieddate);
    }
};

struct CountRow {
    // Stays 0 until a row is read. Both counting queries rename their result to count, the name
    // that fields offers here.
    int count = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("count", count);
    }
};

// Turns the rows of a counting query into one number. An error passes through, and no row at all
// means 0: an ingredient never added has no ingredient_usage row, while COUNT(*) gives a row even
// for an empty table.
platform::Result<int> singleCount(platform::Result<std::vector<CountRow>> rows)
{
    if (!rows)
        return rows.error();
    return rows->empty() ? 0 : rows->front().count;
}

} // namespace

platform::Status SqliteUserStore::saveUser(const User& user)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // The verified and verifieddate members of the argument are not used: a new row starts with 0
    // and unknownDate, and the conflict branch leaves both columns out. A verified user who
    // changes their postcode therefore stays verified. ON CONFLICT needs a unique index on userid.
    return lease->store().execute(
        "INSERT INTO app_user (userid, username, email, postcode, phonenumber, measuring, verified, verifieddate) "
        "VALUES (?, ?, ?, ?, ?, ?, 0, ?) ON CONFLICT (userid) DO UPDATE SET username = excluded.username, "
        "email = excluded.email, postcode = excluded.postcode, phonenumber = excluded.phonenumber, "
        "measuring = excluded.measuring",
        {user.userid, user.username, user.email, user.postcode, user.phonenumber, user.measuring, unknownDate});
}

platform::Result<std::optional<UserStore::User>> SqliteUserStore::findUser(const std::string& userid)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<User>("SELECT * FROM app_user WHERE userid = ?", userid);
    if (!rows)
        return rows.error();
    // A user who is not there is a normal answer, not an error. The upsert in saveUser keeps one
    // row for each userid, so the first row is the only one.
    if (rows->empty())
        return std::optional<User>();
    return std::optional<User>(rows->front());
}

platform::Result<bool> SqliteUserStore::deleteUser(const std::string& userid)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::RecordStore& store = lease->store();
    // An immediate transaction takes SQLite's write lock at the start, so both deletions go
    // through together or not at all. Every return before the commit leaves the transaction
    // uncommitted.
    auto transaction = platform::SqliteTransaction::beginImmediate(store.database());
    if (!transaction)
        return transaction.error();
    if (auto status = store.execute("DELETE FROM survey WHERE userid = ?", {userid}); !status)
        return status.error();
    if (auto status = store.execute("DELETE FROM app_user WHERE userid = ?", {userid}); !status)
        return status.error();
    // changes() tells of the latest statement on this connection, so the app_user deletion must
    // come last and be read before anything else runs. With the two deletions swapped, a user
    // without a survey would be answered as not existing.
    bool existed = store.database().changes() > 0;
    if (auto status = transaction->commit(); !status)
        return status.error();
    return existed;
}

platform::Result<std::optional<std::string>> SqliteUserStore::markVerified(const std::string& userid, const std::string& date)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // One statement, so two verifications arriving together cannot both
    // see the unknown date and write different ones.
    auto rows = lease->store().select<DateRow>(
        "UPDATE app_user SET verified = 1, verifieddate = CASE WHEN verifieddate = ? THEN ? ELSE verifieddate END "
        "WHERE userid = ? RETURNING verifieddate",
        unknownDate, date, userid);
    if (!rows)
        return rows.error();
    // RETURNING gives the row as it is after the update. The first call finds unknownDate and gets
    // its own date back; a second call with another date gets the first one. An unknown userid
    // matches no row and gives nothing.
    if (rows->empty())
        return std::optional<std::string>();
    return std::optional<std::string>(rows->front().verifieddate);
}

platform::Result<std::optional<brazzly::surveyMap>> SqliteUserStore::findSurvey(const std::string& userid)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<brazzly::surveyMap>("SELECT * FROM survey WHERE userid = ?", userid);
    if (!rows)
        return rows.error();
    if (rows->empty())
        return std::optional<brazzly::surveyMap>();
    return std::optional<brazzly::surveyMap>(rows->front());
}

platform::Status SqliteUserStore::saveSurvey(const brazzly::surveyMap& survey)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // Keeps one survey for each user: a second one replaces all six answers, including those now
    // left empty, rather than merging with the first.
    return lease->store().execute(
        "INSERT INTO survey (userid, comment, recipes, shoppinglist, easeofuse, layout, price) "
        "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (userid) DO UPDATE SET comment = excluded.comment, "
        "recipes = excluded.recipes, shoppinglist = excluded.shoppinglist, easeofuse = excluded.easeofuse, "
        "layout = excluded.layout, price = excluded.price",
        {survey.userid, survey.comment, survey.recipes, survey.shoppinglist, survey.easeofuse, survey.layout,
         survey.price});
}

platform::Result<bool> SqliteUserStore::countIngredientAdded(int item)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::RecordStore& store = lease->store();
    // The SELECT yields a row only for an id in the ingredient table, so an unknown item inserts
    // nothing. A known item starts at 1, and the next call meets the conflict and makes it 2.
    auto status = store.execute(
        "INSERT INTO ingredient_usage (item, times_added) SELECT id, 1 FROM ingredient WHERE id = ? "
        "ON CONFLICT (item) DO UPDATE SET times_added = times_added + 1",
        {item});
    if (!status)
        return status.error();
    // Read on the same lease as the insert, because SQLite counts changes for each connection. It
    // is 1 for an insert or an increment and 0 for an unknown item.
    return store.database().changes() > 0;
}

platform::Status SqliteUserStore::countStoreVisit(const std::string& when)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // Adds one row for each visit, without merging equal times; storeVisitCount counts these rows.
    return lease->store().execute("INSERT INTO store_visit (visited) VALUES (?)", {when});
}

platform::Result<int> SqliteUserStore::ingredientAddedCount(int item)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return singleCount(
        lease->store().select<CountRow>("SELECT times_added AS count FROM ingredient_usage WHERE item = ?", item));
}

platform::Result<int> SqliteUserStore::storeVisitCount()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return singleCount(lease->store().select<CountRow>("SELECT COUNT(*) AS count FROM store_visit"));
}

} // namespace server
