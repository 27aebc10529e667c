/*
 * Counts timed events and keeps one dated mark per scope, key and member, in two SQLite tables, so
 * that a decision based on them is atomic. Opening prepares the connection and its tables. A
 * transaction then takes the mutex, starts a write and hands the caller's work a records object
 * whose methods are single statements on that same connection. What the work writes is committed
 * only if the work reports success. Time bounds fit together: counting takes rows later than a
 * bound, while removal by time takes rows up to and including it.
 */
#include "server/accounts/SqliteLimitStore.h"

#include "platform/sqlite/SqliteTransaction.h"

namespace server::accounts {

namespace {

// NORMAL syncing, as for the account store: a crash may forget the last
// counts, and a commit costs no fsync of its own.
constexpr const char* schema = R"sql(
PRAGMA synchronous = NORMAL;
CREATE TABLE IF NOT EXISTS limit_events (
    id INTEGER PRIMARY KEY,
    scope TEXT NOT NULL,
    key TEXT NOT NULL,
    member TEXT NOT NULL,
    at INTEGER NOT NULL,
    flag INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS limit_events_by_key ON limit_events(scope, key, member, at);
-- Whole-key counts and drops by time; the sweep reads the table through.
CREATE INDEX IF NOT EXISTS limit_events_by_key_time ON limit_events(scope, key, at);
CREATE TABLE IF NOT EXISTS limit_marks (
    scope TEXT NOT NULL,
    key TEXT NOT NULL,
    member TEXT NOT NULL,
    at INTEGER NOT NULL,
    flag INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (scope, key, member)
);
CREATE INDEX IF NOT EXISTS limit_marks_by_age ON limit_marks(scope, at);
)sql";

// Receives the one row of a COUNT query. The field names are the column aliases in those SELECTs,
// so rename both together.
struct CountRow {
    std::int64_t count = 0;
    // 0 when nothing matched, because COALESCE replaces the NULL that MAX gives over no rows; look
    // at count first.
    std::int64_t latest = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("count", count);
        v("latest", latest);
    }
};

// Names the two columns the mark query selects; keep them in step with its SQL.
struct MarkRow {
    std::int64_t at = 0;
    int flag = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("at", at);
        v("flag", flag);
    }
};

// The statements open to one unit of work. It neither locks nor begins a transaction, relying on
// transact for both, and it lives on transact's stack, so the work must not keep a reference to
// it.
class SqliteLimitRecords : public LimitRecords {
public:
    explicit SqliteLimitRecords(platform::RecordStore& store) : m_store(store) {}

    // One statement serves both cases: flag >= 0 lets flags 0 and 1 through, flag >= 1 only the
    // flagged ones. With after = 100 and events at 100, 101 and 105, the count is 2 and the latest
    // is 105.
    platform::Result<Count> countEvents(std::string_view scope, const std::string& key, const std::string& member,
                                        std::int64_t after, bool flaggedOnly) override
    {
        return counted(m_store.select<CountRow>(
            "SELECT COUNT(*) AS count, COALESCE(MAX(at), 0) AS latest FROM limit_events "
            "WHERE scope = ? AND key = ? AND member = ? AND at > ? AND flag >= ?",
            scope, key, member, after, flaggedOnly ? 1 : 0));
    }

    // Counts across the key's members: 2 events of one and 3 of another inside the window give 5.
    platform::Result<Count> countKeyEvents(std::string_view scope, const std::string& key, std::int64_t after,
                                           bool flaggedOnly) override
    {
        return counted(m_store.select<CountRow>(
            "SELECT COUNT(*) AS count, COALESCE(MAX(at), 0) AS latest FROM limit_events "
            "WHERE scope = ? AND key = ? AND at > ? AND flag >= ?",
            scope, key, after, flaggedOnly ? 1 : 0));
    }

    // Only id is unique, so two events of one member in the same second are two rows and count
    // twice.
    platform::Status addEvent(std::string_view scope, const std::string& key, const std::string& member,
                              std::int64_t at, int flag) override
    {
        return m_store.execute("INSERT INTO limit_events (scope, key, member, at, flag) VALUES (?, ?, ?, ?, ?)",
                               {scope, key, member, at, flag});
    }

    // Takes back a single event even if several share the same time; the sub-select picks one id.
    // With no match it yields NULL, which equals no id, so nothing is deleted.
    platform::Status removeOneEvent(std::string_view scope, const std::string& key, const std::string& member,
                                    std::int64_t at) override
    {
        return m_store.execute("DELETE FROM limit_events WHERE id = (SELECT id FROM limit_events WHERE scope = ? "
                               "AND key = ? AND member = ? AND at = ? LIMIT 1)",
                               {scope, key, member, at});
    }

    platform::Status removeMemberEvents(std::string_view scope, const std::string& key,
                                        const std::string& member) override
    {
        return m_store.execute("DELETE FROM limit_events WHERE scope = ? AND key = ? AND member = ?",
                               {scope, key, member});
    }

    // The bound is inclusive, the exact complement of the counts' at > ?: with 100, a row at 100
    // goes and one at 101 stays.
    platform::Status removeEventsUpTo(std::string_view scope, const std::string& key, std::int64_t upTo) override
    {
        return m_store.execute("DELETE FROM limit_events WHERE scope = ? AND key = ? AND at <= ?", {scope, key, upTo});
    }

    platform::Status removeKeyEvents(std::string_view scope, const std::string& key) override
    {
        return m_store.execute("DELETE FROM limit_events WHERE scope = ? AND key = ?", {scope, key});
    }

    // Names no key, so it also clears keys that are no longer asked about.
    platform::Status removeOldEvents(std::string_view scope, std::int64_t upTo) override
    {
        return m_store.execute("DELETE FROM limit_events WHERE scope = ? AND at <= ?", {scope, upTo});
    }

    // The primary key allows one row at most. A missing mark is a success holding an empty
    // optional, distinct from a failed query.
    platform::Result<std::optional<Mark>> mark(std::string_view scope, const std::string& key,
                                               const std::string& member) override
    {
        auto rows = m_store.select<MarkRow>(
            "SELECT at, flag FROM limit_marks WHERE scope = ? AND key = ? AND member = ?", scope, key, member);
        if (!rows)
            return rows.error();
        if (rows->empty())
            return std::optional<Mark>{};
        return std::optional<Mark>{Mark{rows->front().at, rows->front().flag}};
    }

    // A second mark for the same member overwrites time and flag, even if the new time is earlier
    // than the stored one.
    platform::Status putMark(std::string_view scope, const std::string& key, const std::string& member,
                             Mark mark) override
    {
        return m_store.execute("INSERT INTO limit_marks (scope, key, member, at, flag) VALUES (?, ?, ?, ?, ?) "
                               "ON CONFLICT (scope, key, member) DO UPDATE SET at = excluded.at, flag = excluded.flag",
                               {scope, key, member, mark.at, mark.flag});
    }

    platform::Status removeMark(std::string_view scope, const std::string& key, const std::string& member) override
    {
        return m_store.execute("DELETE FROM limit_marks WHERE scope = ? AND key = ? AND member = ?",
                               {scope, key, member});
    }

    // The constant 0 AS latest only fills the second field of CountRow.
    platform::Result<std::int64_t> countMarks(std::string_view scope, const std::string& key) override
    {
        auto rows = m_store.select<CountRow>(
            "SELECT COUNT(*) AS count, 0 AS latest FROM limit_marks WHERE scope = ? AND key = ?", scope, key);
        if (!rows)
            return rows.error();
        return rows->empty() ? 0 : rows->front().count;
    }

    // Ties in time are broken by member, so the outcome is fixed: keeping 2 of a at 5, b at 7 and
    // c at 5 leaves b and a. A keep of 0 drops them all; a negative one drops none, as SQLite
    // reads a negative LIMIT as no limit. NOT IN relies on member being NOT NULL.
    platform::Status keepNewestMarks(std::string_view scope, const std::string& key, int keep) override
    {
        return m_store.execute("DELETE FROM limit_marks WHERE scope = ? AND key = ? AND member NOT IN "
                               "(SELECT member FROM limit_marks WHERE scope = ? AND key = ? "
                               "ORDER BY at DESC, member LIMIT ?)",
                               {scope, key, scope, key, keep});
    }

    platform::Status removeKeyMarks(std::string_view scope, const std::string& key) override
    {
        return m_store.execute("DELETE FROM limit_marks WHERE scope = ? AND key = ?", {scope, key});
    }

    platform::Status removeOldMarks(std::string_view scope, std::int64_t upTo) override
    {
        return m_store.execute("DELETE FROM limit_marks WHERE scope = ? AND at <= ?", {scope, upTo});
    }

private:
    // An aggregate without GROUP BY gives one row even over no matches; the empty case is only a
    // guard before front().
    static platform::Result<Count> counted(platform::Result<std::vector<CountRow>> rows)
    {
        if (!rows)
            return rows.error();
        if (rows->empty())
            return Count{};
        return Count{rows->front().count, rows->front().latest};
    }

    platform::RecordStore& m_store;
};

} // namespace

platform::Result<std::unique_ptr<SqliteLimitStore>> SqliteLimitStore::open(const std::string& path)
{
    platform::SqliteDatabase::Options options;
    options.mode = platform::SqliteOpenMode::readWrite;
    auto store = platform::RecordStore::open(path, options);
    if (!store)
        return store.error();
    // Runs at each open: IF NOT EXISTS leaves present tables alone, while the synchronous setting
    // belongs to the connection and must be made anew.
    if (auto made = store->database().exec(schema); !made)
        return made.error();
    return std::make_unique<SqliteLimitStore>(std::move(*store));
}

platform::Status SqliteLimitStore::transact(const std::vector<std::string>&, const Work& work)
{
    // Threads share one connection, and so would share its transaction without this lock. It is
    // declared first so that it is released last, after the transaction object is gone. The mutex
    // is not recursive: work must not call transact again.
    std::lock_guard lock(m_mutex);
    // Takes the write lock before the first read, so the counts a decision reads cannot be changed
    // by another connection before it writes.
    auto transaction = platform::SqliteTransaction::beginImmediate(m_store.database());
    if (!transaction)
        return transaction.error();
    SqliteLimitRecords records(m_store);
    // Leaves before the commit, so a failed work's earlier writes are not kept.
    if (auto done = work(records); !done)
        return done;
    return transaction->commit();
}

} // namespace server::accounts
