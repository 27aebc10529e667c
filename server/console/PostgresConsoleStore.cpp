/*
 * Keeps the console's own records in PostgreSQL: who may edit, their sessions, an audit trail and
 * a version number per record. Single statements without a result go through runOn, while
 * revokeEditor opens a transaction for its two deletes. Sessions depend on the editor table, as
 * useSession accepts one only while its user is listed there. The version calls work in sequence:
 * versionOf reads, advanceVersion claims the next number and returnVersion gives a claim back.
 */
#include "server/console/PostgresConsoleStore.h"

#include "platform/postgres/PostgresTransaction.h"
#include "server/PostgresRecords.h"
#include "server/console/ConsoleRows.h"

namespace server::console {

namespace {

// For a single statement whose rows are not needed. Each call takes its own lease, so two calls
// cannot be made to share a transaction.
template <class... Values>
platform::Status runOn(platform::PostgresPool& pool, std::string_view sql, const Values&... values)
{
    auto lease = pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->connection().run(sql, values...);
    if (!rows)
        return rows.error();
    return {};
}

} // namespace

platform::Status PostgresConsoleStore::grantEditor(const std::string& userId, const std::string& email,
                                                   std::int64_t now)
{
    // Granting again renews the email but keeps the first granted_at, since the conflict branch
    // sets only email.
    return runOn(m_pool,
                 "INSERT INTO console_editor (user_id, email, granted_at) VALUES ($1, $2, $3) "
                 "ON CONFLICT (user_id) DO UPDATE SET email = excluded.email",
                 userId, email, now);
}

// Removes the editor and their sessions together, so access is not left half withdrawn. The result
// tells whether the user was an editor; the sessions do not count towards it.
platform::Result<bool> PostgresConsoleStore::revokeEditor(const std::string& userId)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto transaction = platform::PostgresTransaction::begin(lease->connection());
    if (!transaction)
        return transaction.error();
    auto removed = lease->connection().run("DELETE FROM console_editor WHERE user_id = $1", userId);
    if (!removed)
        return removed.error();
    if (auto ended = lease->connection().run("DELETE FROM console_session WHERE user_id = $1", userId); !ended)
        return ended.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return removed->changedRows() > 0;
}

platform::Result<bool> PostgresConsoleStore::isEditor(const std::string& userId)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->connection().run("SELECT 1 FROM console_editor WHERE user_id = $1", userId);
    if (!rows)
        return rows.error();
    return rows->rowCount() > 0;
}

platform::Status PostgresConsoleStore::addSession(const std::string& digest, const ConsoleSession& session)
{
    return runOn(m_pool,
                 "INSERT INTO console_session (digest, user_id, email, csrf_token, last_seen) "
                 "VALUES ($1, $2, $3, $4, $5)",
                 digest, session.userId, session.email, session.csrfToken, session.lastSeen);
}

// Finds a session and renews it. An unknown digest, a session idle too long and a user who is no
// longer an editor all give the same empty optional.
platform::Result<std::optional<ConsoleSession>> PostgresConsoleStore::useSession(const std::string& digest,
                                                                                 std::int64_t now,
                                                                                 std::int64_t idleSeconds)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::PostgresConnection& connection = lease->connection();
    // Stale sessions of all users go first, or the UPDATE below could revive one. With now 10000
    // and idleSeconds 1800 the limit is 8200: a last_seen of 8199 is deleted, 8200 is kept.
    if (auto dropped = connection.run("DELETE FROM console_session WHERE last_seen < $1", now - idleSeconds);
        !dropped)
        return dropped.error();
    // Checking and renewing in one statement leaves no gap between them. RETURNING gives the
    // values after the update, so the session's last_seen is now.
    auto rows = PostgresRecords::select<ConsoleRows::Session>(
        connection,
        "UPDATE console_session SET last_seen = $1 WHERE digest = $2 AND user_id IN "
        "(SELECT user_id FROM console_editor) RETURNING user_id, email, csrf_token, last_seen",
        now, digest);
    if (!rows)
        return rows.error();
    if (rows->empty())
        return std::optional<ConsoleSession>{};
    return std::optional<ConsoleSession>(std::move(rows->front().session));
}

platform::Status PostgresConsoleStore::endSession(const std::string& digest)
{
    return runOn(m_pool, "DELETE FROM console_session WHERE digest = $1", digest);
}

platform::Status PostgresConsoleStore::addAudit(const AuditEntry& entry)
{
    return runOn(m_pool,
                 "INSERT INTO console_audit (at, who, action, kind, record_id, before_json, after_json) "
                 "VALUES ($1, $2, $3, $4, $5, $6, $7)",
                 entry.at, entry.who, entry.action, entry.kind, entry.recordId, entry.before, entry.after);
}

platform::Result<std::vector<AuditEntry>> PostgresConsoleStore::audit(const std::string& kind, int most)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // Sorting from the highest id down happens before the limit, so a trail longer than most loses
    // its lowest ids.
    auto rows = PostgresRecords::select<ConsoleRows::Audit>(
        lease->connection(),
        "SELECT id, at, who, action, kind, record_id, before_json, after_json FROM console_audit "
        "WHERE $1 = '' OR kind = $1 ORDER BY id DESC LIMIT $2",
        kind, most);
    if (!rows)
        return rows.error();
    std::vector<AuditEntry> entries;
    entries.reserve(rows->size());
    for (ConsoleRows::Audit& row : *rows)
        entries.push_back(std::move(row.entry));
    return entries;
}

// A record without a row gets a default RecordVersion, not an error. advanceVersion takes an
// expected version of 0 to mean that no row exists yet.
platform::Result<RecordVersion> PostgresConsoleStore::versionOf(const std::string& kind, const std::string& id)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = PostgresRecords::select<ConsoleRows::Version>(
        lease->connection(), "SELECT version, changed_by, changed_at FROM record_version WHERE kind = $1 AND id = $2",
        kind, id);
    if (!rows)
        return rows.error();
    return rows->empty() ? RecordVersion{} : rows->front().version;
}

// Moves the version on by one if it is still at expected, and otherwise returns false. If two
// saves both expect 4, one sets 5 and gets true, while the other finds no row at 4 and gets false.
// For 0 a row is inserted at version 1; if one already exists, the insert does nothing and the
// result is false.
platform::Result<bool> PostgresConsoleStore::advanceVersion(const std::string& kind, const std::string& id,
                                                            std::int64_t expected, const std::string& by,
                                                            std::int64_t at)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // One statement either way, so two saves from one version cannot both
    // move it, on any instance.
    auto moved = expected == 0
                     ? lease->connection().run("INSERT INTO record_version (kind, id, version, changed_by, changed_at) "
                                               "VALUES ($1, $2, 1, $3, $4) ON CONFLICT (kind, id) DO NOTHING",
                                               kind, id, by, at)
                     : lease->connection().run("UPDATE record_version SET version = version + 1, changed_by = $1, "
                                               "changed_at = $2 WHERE kind = $3 AND id = $4 AND version = $5",
                                               by, at, kind, id, expected);
    if (!moved)
        return moved.error();
    return moved->changedRows() > 0;
}

// Takes back a claim, where claimed is the number that advanceVersion reached. With before at 4
// and claimed 5, the row returns to 4 with its old name and time. If it has since moved to 6,
// nothing matches and the status is still success.
platform::Status PostgresConsoleStore::returnVersion(const std::string& kind, const std::string& id,
                                                     std::int64_t claimed, const RecordVersion& before)
{
    // Version 0 stands for no row, so the row is deleted; left in place, it would make the next
    // insert from 0 fail to claim.
    if (before.version == 0)
        return runOn(m_pool, "DELETE FROM record_version WHERE kind = $1 AND id = $2 AND version = $3", kind, id,
                     claimed);
    return runOn(m_pool,
                 "UPDATE record_version SET version = $1, changed_by = $2, changed_at = $3 "
                 "WHERE kind = $4 AND id = $5 AND version = $6",
                 before.version, before.changedBy, before.changedAt, kind, id, claimed);
}

} // namespace server::console
