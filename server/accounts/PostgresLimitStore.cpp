/*
 * Runs a limit decision as one database transaction and gives the decision's callback its row
 * operations. transact leases a connection, begins, takes the locks and passes the callback a
 * PostgresLimitRecords bound to that same connection, so its statements belong to the transaction;
 * commit is reached only when locks and callback both succeeded. Events are rows that may repeat
 * and are counted over a time range, while a mark is a single row per scope, key and member that
 * gets overwritten.
 */
#include "server/accounts/PostgresLimitStore.h"

#include "platform/postgres/PostgresTransaction.h"

#include <algorithm>

namespace server::accounts {

namespace {

// The first half of the limits' advisory lock keys; the second is the
// hash of the key's text.
constexpr int lockSpace = 0x6c696d;

// Holds only a reference to the connection, so an object must not outlive the transact call whose
// lease and transaction it works in.
class PostgresLimitRecords : public LimitRecords {
public:
    explicit PostgresLimitRecords(platform::PostgresConnection& connection) : m_connection(connection) {}

    // The lower bound is exclusive: with after = 100 an event at 100 is left out and one at 101
    // counts. The flag test is a threshold, so 0 lets flags 0 and 1 through and 1 keeps only
    // flagged events. COALESCE turns the NULL that MAX gives over no rows into 0.
    platform::Result<Count> countEvents(std::string_view scope, const std::string& key, const std::string& member,
                                        std::int64_t after, bool flaggedOnly) override
    {
        return counted(m_connection.run(
            "SELECT COUNT(*), COALESCE(MAX(at), 0) FROM account_limit_events "
            "WHERE scope = $1 AND key = $2 AND member = $3 AND at > $4 AND flag >= $5",
            scope, key, member, after, flaggedOnly ? 1 : 0));
    }

    platform::Result<Count> countKeyEvents(std::string_view scope, const std::string& key, std::int64_t after,
                                           bool flaggedOnly) override
    {
        return counted(m_connection.run("SELECT COUNT(*), COALESCE(MAX(at), 0) FROM account_limit_events "
                                        "WHERE scope = $1 AND key = $2 AND at > $3 AND flag >= $4",
                                        scope, key, after, flaggedOnly ? 1 : 0));
    }

    platform::Status addEvent(std::string_view scope, const std::string& key, const std::string& member,
                              std::int64_t at, int flag) override
    {
        return done(m_connection.run(
            "INSERT INTO account_limit_events (scope, key, member, at, flag) VALUES ($1, $2, $3, $4, $5)", scope, key,
            member, at, flag));
    }

    // Events may be equal in all four named columns, so the sub-select picks a single id; deleting
    // by the values directly would remove the duplicates too. When none matches, nothing is
    // deleted and the call still succeeds.
    platform::Status removeOneEvent(std::string_view scope, const std::string& key, const std::string& member,
                                    std::int64_t at) override
    {
        return done(m_connection.run(
            "DELETE FROM account_limit_events WHERE id = (SELECT id FROM account_limit_events WHERE scope = $1 "
            "AND key = $2 AND member = $3 AND at = $4 LIMIT 1)",
            scope, key, member, at));
    }

    platform::Status removeMemberEvents(std::string_view scope, const std::string& key,
                                        const std::string& member) override
    {
        return done(m_connection.run(
            "DELETE FROM account_limit_events WHERE scope = $1 AND key = $2 AND member = $3", scope, key, member));
    }

    // Inclusive where the counts are exclusive: removing up to 100 deletes just the events that
    // counting after 100 ignores, so pruning with the bound of a count does not change that count.
    platform::Status removeEventsUpTo(std::string_view scope, const std::string& key, std::int64_t upTo) override
    {
        return done(m_connection.run("DELETE FROM account_limit_events WHERE scope = $1 AND key = $2 AND at <= $3",
                                     scope, key, upTo));
    }

    platform::Status removeKeyEvents(std::string_view scope, const std::string& key) override
    {
        return done(m_connection.run("DELETE FROM account_limit_events WHERE scope = $1 AND key = $2", scope, key));
    }

    platform::Status removeOldEvents(std::string_view scope, std::int64_t upTo) override
    {
        return done(m_connection.run("DELETE FROM account_limit_events WHERE scope = $1 AND at <= $2", scope, upTo));
    }

    platform::Result<std::optional<Mark>> mark(std::string_view scope, const std::string& key,
                                               const std::string& member) override
    {
        auto rows = m_connection.run(
            "SELECT at, flag FROM account_limit_marks WHERE scope = $1 AND key = $2 AND member = $3", scope, key,
            member);
        if (!rows)
            return rows.error();
        if (rows->rowCount() == 0)
            return std::optional<Mark>{};
        return std::optional<Mark>{
            Mark{rows->integer(0, 0).value_or(0), static_cast<int>(rows->integer(0, 1).value_or(0))}};
    }

    // A second put replaces both time and flag, so a caller that wants to change only the flag has
    // to pass the old time along.
    platform::Status putMark(std::string_view scope, const std::string& key, const std::string& member,
                             Mark mark) override
    {
        return done(m_connection.run(
            "INSERT INTO account_limit_marks (scope, key, member, at, flag) VALUES ($1, $2, $3, $4, $5) "
            "ON CONFLICT (scope, key, member) DO UPDATE SET at = excluded.at, flag = excluded.flag",
            scope, key, member, mark.at, mark.flag));
    }

    platform::Status removeMark(std::string_view scope, const std::string& key, const std::string& member) override
    {
        return done(m_connection.run(
            "DELETE FROM account_limit_marks WHERE scope = $1 AND key = $2 AND member = $3", scope, key, member));
    }

    platform::Result<std::int64_t> countMarks(std::string_view scope, const std::string& key) override
    {
        auto rows =
            m_connection.run("SELECT COUNT(*) FROM account_limit_marks WHERE scope = $1 AND key = $2", scope, key);
        if (!rows)
            return rows.error();
        return rows->rowCount() == 0 ? 0 : rows->integer(0, 0).value_or(0);
    }

    // With keep = 2 and marks at 30, 20 and 10, the sub-select returns the members at 30 and 20,
    // and the one at 10 is deleted. Equal times are settled by member, so the result does not
    // depend on row order.
    platform::Status keepNewestMarks(std::string_view scope, const std::string& key, int keep) override
    {
        return done(m_connection.run(
            "DELETE FROM account_limit_marks WHERE scope = $1 AND key = $2 AND member NOT IN "
            "(SELECT member FROM account_limit_marks WHERE scope = $1 AND key = $2 ORDER BY at DESC, member LIMIT $3)",
            scope, key, keep));
    }

    platform::Status removeKeyMarks(std::string_view scope, const std::string& key) override
    {
        return done(m_connection.run("DELETE FROM account_limit_marks WHERE scope = $1 AND key = $2", scope, key));
    }

    platform::Status removeOldMarks(std::string_view scope, std::int64_t upTo) override
    {
        return done(m_connection.run("DELETE FROM account_limit_marks WHERE scope = $1 AND at <= $2", scope, upTo));
    }

private:
    static platform::Result<Count> counted(platform::Result<platform::PostgresRows> rows)
    {
        if (!rows)
            return rows.error();
        if (rows->rowCount() == 0)
            return Count{};
        return Count{rows->integer(0, 0).value_or(0), rows->integer(0, 1).value_or(0)};
    }

    static platform::Status done(const platform::Result<platform::PostgresRows>& rows)
    {
        if (!rows)
            return rows.error();
        return {};
    }

    platform::PostgresConnection& m_connection;
};

// Locks taken in the order of their numbers, the same in every instance,
// so two decisions naming the same two keys cannot wait for each other.
platform::Status lockAll(platform::PostgresConnection& connection, const std::vector<std::string>& keys)
{
    std::vector<std::int64_t> hashes;
    for (const std::string& key : keys) {
        auto hashed = connection.run("SELECT hashtext($1)", key);
        if (!hashed)
            return hashed.error();
        hashes.push_back(hashed->integer(0, 0).value_or(0));
    }
    // Sorted by hash, not by key text, because the hash is what gets locked. Two keys with one
    // hash need a single lock; unrelated keys that collide merely wait for each other.
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    for (std::int64_t hash : hashes) {
        auto locked = connection.run("SELECT pg_advisory_xact_lock($1::integer, $2::integer)", lockSpace, hash);
        if (!locked)
            return locked.error();
    }
    return {};
}

} // namespace

platform::Status PostgresLimitStore::transact(const std::vector<std::string>& lockKeys, const Work& work)
{
    // Declaration order matters: locals are destroyed in reverse, so on return the transaction
    // object goes before the lease gives up the connection.
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::PostgresConnection& connection = lease->connection();
    auto transaction = platform::PostgresTransaction::begin(connection);
    if (!transaction)
        return transaction.error();
    // The locks are taken inside the transaction because pg_advisory_xact_lock holds until it
    // ends; without one, each would be released with its own statement. They come before the work
    // so that it reads no counts unlocked.
    if (auto locked = lockAll(connection, lockKeys); !locked)
        return locked;
    PostgresLimitRecords records(connection);
    if (auto worked = work(records); !worked)
        return worked;
    return transaction->commit();
}

} // namespace server::accounts
