/*
 * Keeps the console's editors, their sessions, the audit trail and the version counters of records
 * in SQLite. Each method leases a connection from the pool, runs its statements and returns the
 * error of the first step that fails. Editors and sessions are tied together: revoking an editor
 * deletes the sessions, and useSession renews a session only while its user is still an editor.
 * Versions work as a claim: versionOf reads the number, advanceVersion moves it if nobody else
 * has, and returnVersion takes the move back.
 */
#include "server/console/SqliteConsoleStore.h"

#include "platform/sqlite/SqliteTransaction.h"
#include "server/console/ConsoleRows.h"

namespace server::console {

namespace {

// IF NOT EXISTS makes prepare repeatable, but it also means that an edit to a column here does not
// reach a table that already exists. The ON CONFLICT clauses of grantEditor and advanceVersion
// need the primary keys of console_editor and record_version. AUTOINCREMENT does not hand out an
// id twice, so audit can sort by id to get the order of entry.
constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS console_editor (
    user_id TEXT PRIMARY KEY,
    email TEXT NOT NULL,
    granted_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS console_session (
    digest TEXT PRIMARY KEY,
    user_id TEXT NOT NULL,
    email TEXT NOT NULL,
    csrf_token TEXT NOT NULL,
    last_seen INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS console_audit (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    at INTEGER NOT NULL,
    who TEXT NOT NULL,
    action TEXT NOT NULL,
    kind TEXT NOT NULL,
    record_id TEXT NOT NULL,
    before_json TEXT NOT NULL,
    after_json TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS console_audit_kind ON console_audit (kind, id);
CREATE TABLE IF NOT EXISTS record_version (
    kind TEXT NOT NULL,
    id TEXT NOT NULL,
    version INTEGER NOT NULL,
    changed_by TEXT NOT NULL,
    changed_at INTEGER NOT NULL,
    PRIMARY KEY (kind, id)
);
)sql";

// Receives the result of COUNT(*) AS n; the name given to the visitor has to match that alias.
struct CountRow {
    std::int64_t n = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("n", n);
    }
};

} // namespace

platform::Status SqliteConsoleStore::prepare()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return lease->store().database().exec(schema);
}

platform::Status SqliteConsoleStore::grantEditor(const std::string& userId, const std::string& email,
                                                 std::int64_t now)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // A second grant to the same user refreshes the email and keeps the first granted_at.
    return lease->store().execute("INSERT INTO console_editor (user_id, email, granted_at) VALUES (?, ?, ?) "
                                  "ON CONFLICT (user_id) DO UPDATE SET email = excluded.email",
                                  {userId, email, now});
}

platform::Result<bool> SqliteConsoleStore::revokeEditor(const std::string& userId)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // Both deletes take effect together at commit, so no other connection sees a revoked editor
    // who still has sessions.
    auto transaction = platform::SqliteTransaction::beginImmediate(lease->store().database());
    if (!transaction)
        return transaction.error();
    if (auto removed = lease->store().execute("DELETE FROM console_editor WHERE user_id = ?", {userId}); !removed)
        return removed.error();
    // Read before the next delete, which would replace the count with the number of sessions
    // removed.
    const bool had = lease->store().database().changes() > 0;
    if (auto ended = lease->store().execute("DELETE FROM console_session WHERE user_id = ?", {userId}); !ended)
        return ended.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return had;
}

platform::Result<bool> SqliteConsoleStore::isEditor(const std::string& userId)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<CountRow>("SELECT COUNT(*) AS n FROM console_editor WHERE user_id = ?", userId);
    if (!rows)
        return rows.error();
    return !rows->empty() && rows->front().n > 0;
}

platform::Status SqliteConsoleStore::addSession(const std::string& digest, const ConsoleSession& session)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return lease->store().execute(
        "INSERT INTO console_session (digest, user_id, email, csrf_token, last_seen) VALUES (?, ?, ?, ?, ?)",
        {digest, session.userId, session.email, session.csrfToken, session.lastSeen});
}

// Returns the session and moves its last_seen to now. An unknown digest, a session idle too long
// and a user who is no longer an editor all give an empty optional; they are not errors and are
// not told apart.
platform::Result<std::optional<ConsoleSession>> SqliteConsoleStore::useSession(const std::string& digest,
                                                                               std::int64_t now,
                                                                               std::int64_t idleSeconds)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::RecordStore& store = lease->store();
    // Clears the idle sessions of all users, and must come before the renewal, which would
    // otherwise revive an expired one. With now = 10000 and idleSeconds = 1800 the cutoff is 8200:
    // last_seen 8199 goes, 8200 stays.
    if (auto dropped = store.execute("DELETE FROM console_session WHERE last_seen < ?", {now - idleSeconds});
        !dropped)
        return dropped.error();
    if (auto touched = store.execute("UPDATE console_session SET last_seen = ? WHERE digest = ? AND user_id IN "
                                     "(SELECT user_id FROM console_editor)",
                                     {now, digest});
        !touched)
        return touched.error();
    if (store.database().changes() == 0)
        return std::optional<ConsoleSession>{};
    auto rows = store.select<ConsoleRows::Session>(
        "SELECT user_id, email, csrf_token, last_seen FROM console_session WHERE digest = ?", digest);
    if (!rows)
        return rows.error();
    // The statements share no transaction, so another connection can delete the row between the
    // renewal and this read.
    if (rows->empty())
        return std::optional<ConsoleSession>{};
    return std::optional<ConsoleSession>(std::move(rows->front().session));
}

platform::Status SqliteConsoleStore::endSession(const std::string& digest)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return lease->store().execute("DELETE FROM console_session WHERE digest = ?", {digest});
}

platform::Status SqliteConsoleStore::addAudit(const AuditEntry& entry)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return lease->store().execute(
        "INSERT INTO console_audit (at, who, action, kind, record_id, before_json, after_json) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {entry.at, entry.who, entry.action, entry.kind, entry.recordId, entry.before, entry.after});
}

platform::Result<std::vector<AuditEntry>> SqliteConsoleStore::audit(const std::string& kind, int most)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // The kind is bound twice because the condition tests it twice. Sorting by id puts the newest
    // entry first, so LIMIT keeps the latest ones; SQLite takes a negative LIMIT as no limit.
    auto rows = lease->store().select<ConsoleRows::Audit>(
        "SELECT id, at, who, action, kind, record_id, before_json, after_json FROM console_audit "
        "WHERE ? = '' OR kind = ? ORDER BY id DESC LIMIT ?",
        kind, kind, most);
    if (!rows)
        return rows.error();
    std::vector<AuditEntry> entries;
    entries.reserve(rows->size());
    for (ConsoleRows::Audit& row : *rows)
        entries.push_back(std::move(row.entry));
    return entries;
}

platform::Result<RecordVersion> SqliteConsoleStore::versionOf(const std::string& kind, const std::string& id)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<ConsoleRows::Version>(
        "SELECT version, changed_by, changed_at FROM record_version WHERE kind = ? AND id = ?", kind, id);
    if (!rows)
        return rows.error();
    return rows->empty() ? RecordVersion{} : rows->front().version;
}

// Claims the next version and returns true only if the record was still at expected. With expected
// = 0 the row must not exist yet and is created at 1. With expected = 3 it goes to 4; a second
// caller also expecting 3 then matches nothing and gets false.
platform::Result<bool> SqliteConsoleStore::advanceVersion(const std::string& kind, const std::string& id,
                                                          std::int64_t expected, const std::string& by,
                                                          std::int64_t at)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::RecordStore& store = lease->store();
    // One statement either way, so two saves from one version cannot both
    // move it.
    auto moved = expected == 0
                     ? store.execute("INSERT INTO record_version (kind, id, version, changed_by, changed_at) "
                                     "VALUES (?, ?, 1, ?, ?) ON CONFLICT (kind, id) DO NOTHING",
                                     {kind, id, by, at})
                     : store.execute("UPDATE record_version SET version = version + 1, changed_by = ?, "
                                     "changed_at = ? WHERE kind = ? AND id = ? AND version = ?",
                                     {by, at, kind, id, expected});
    if (!moved)
        return moved.error();
    // A lost claim is not an error: DO NOTHING or an unmatched WHERE leaves the count at 0.
    return store.database().changes() > 0;
}

// Undoes a claim made by advanceVersion, putting back the earlier number, author and time. The
// test on claimed confines it to the caller's own claim: after 3 became 4 it goes back to 3, but
// if another save has already made it 5, no row matches and nothing changes.
platform::Status SqliteConsoleStore::returnVersion(const std::string& kind, const std::string& id,
                                                   std::int64_t claimed, const RecordVersion& before)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // Version 0 stands for no row, so the row is deleted. Left in place at 0, it would make the
    // insert in advanceVersion conflict, and a claim with expected = 0 would keep returning false.
    if (before.version == 0)
        return lease->store().execute("DELETE FROM record_version WHERE kind = ? AND id = ? AND version = ?",
                                      {kind, id, claimed});
    return lease->store().execute("UPDATE record_version SET version = ?, changed_by = ?, changed_at = ? "
                                  "WHERE kind = ? AND id = ? AND version = ?",
                                  {before.version, before.changedBy, before.changedAt, kind, id, claimed});
}

} // namespace server::console
