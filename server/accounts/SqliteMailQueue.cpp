/*
 * Holds mails in a table until a sender that leased one reports what became of it. A new mail is
 * due at once; a claim leases the earliest due row to an owner for a limited time, and that owner
 * then either removes it or gives it a later time. If the owner does neither, the lease runs out
 * and the row can be claimed again, so a mail may be handed out more than once.
 */
#include "server/accounts/SqliteMailQueue.h"

#include "platform/sqlite/SqliteTransaction.h"

namespace server::accounts {

namespace {

// Synced at each commit (per connection, unlike the account store's
// NORMAL): mails are few, and a queued one then outlives a power cut too.
constexpr const char* schema = R"sql(
PRAGMA synchronous = FULL;
CREATE TABLE IF NOT EXISTS mail_queue (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    recipient TEXT NOT NULL,
    message TEXT NOT NULL,
    queued_at INTEGER NOT NULL,
    next_attempt_at INTEGER NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0,
    claimed_by TEXT NOT NULL DEFAULT '',
    claimed_until INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS mail_queue_by_due ON mail_queue(next_attempt_at, id);
)sql";

// Both limits are inclusive: claimed at 100 with a lease of 30, a row is free again at 130. The
// attempt is counted at the claim, so a sender that dies midway has used one up. RETURNING gives
// the updated values: the first claim reads attempts as 1.
constexpr const char* claimSql = R"sql(
UPDATE mail_queue SET claimed_by = ?, claimed_until = ?, attempts = attempts + 1
WHERE id = (SELECT id FROM mail_queue WHERE next_attempt_at <= ? AND claimed_until <= ?
            ORDER BY next_attempt_at, id LIMIT 1)
RETURNING id, name, recipient, message, queued_at, next_attempt_at, attempts
)sql";

// One row of one aggregate.
struct Number {
    std::int64_t value = 0;
    // Tells an empty table from a real value, since MIN over no rows is NULL.
    std::int64_t present = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("value", value);
        v("present", present);
    }
};

} // namespace

platform::Result<std::unique_ptr<SqliteMailQueue>> SqliteMailQueue::open(const std::string& path)
{
    platform::SqliteDatabase::Options options;
    options.mode = platform::SqliteOpenMode::readWrite;
    auto store = platform::RecordStore::open(path, options);
    if (!store)
        return store.error();
    if (auto made = store->database().exec(schema); !made)
        return made.error();
    return std::make_unique<SqliteMailQueue>(std::move(*store));
}

platform::Result<std::int64_t> SqliteMailQueue::enqueue(const QueuedMail& mail, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    // The claim columns keep their defaults, an empty owner and a lease ended at 0, which leaves
    // the row free to claim.
    auto inserted = m_store.execute(
        "INSERT INTO mail_queue (name, recipient, message, queued_at, next_attempt_at) VALUES (?, ?, ?, ?, ?)",
        {mail.name, mail.recipient, mail.message, now, now});
    if (!inserted)
        return inserted.error();
    // Read under the same lock as the insert; otherwise another thread's insert on this connection
    // could replace the id.
    return m_store.database().lastInsertRowId();
}

platform::Result<std::optional<QueuedMail>> SqliteMailQueue::claimNextDue(const std::string& owner,
                                                                          std::int64_t now, std::int64_t lease)
{
    std::lock_guard lock(m_mutex);
    auto transaction = platform::SqliteTransaction::beginImmediate(m_store.database());
    if (!transaction)
        return transaction.error();
    auto rows = m_store.select<QueuedMail>(claimSql, owner, now + lease, now, now);
    if (!rows)
        return rows.error();
    // The lease is committed before the mail is handed out, so no caller holds a mail whose claim
    // was not stored.
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    if (rows->empty())
        return std::optional<QueuedMail>{};
    return std::optional<QueuedMail>{std::move(rows->front())};
}

// The owner must still match: a sender whose expired lease was taken over by another deletes
// nothing, and gets no error for it.
platform::Status SqliteMailQueue::remove(std::int64_t id, const std::string& owner)
{
    std::lock_guard lock(m_mutex);
    return m_store.execute("DELETE FROM mail_queue WHERE id = ? AND claimed_by = ?", {id, owner});
}

// Ends the lease along with setting the time, so the new time alone decides when the row is free.
// The attempts stay counted.
platform::Status SqliteMailQueue::retryAt(std::int64_t id, const std::string& owner, std::int64_t at)
{
    std::lock_guard lock(m_mutex);
    return m_store.execute(
        "UPDATE mail_queue SET next_attempt_at = ?, claimed_by = '', claimed_until = 0 WHERE id = ? AND claimed_by = ?",
        {at, id, owner});
}

platform::Result<std::optional<std::int64_t>> SqliteMailQueue::nextWake()
{
    std::lock_guard lock(m_mutex);
    // The inner MAX compares two columns of one row, the outer MIN runs over the rows. A row due
    // at 50 but leased until 130 and an unleased one due at 120 give 120. The result may lie in
    // the past, meaning a mail is due now.
    auto rows = m_store.select<Number>(
        "SELECT MIN(MAX(next_attempt_at, claimed_until)) AS value, COUNT(*) > 0 AS present FROM mail_queue");
    if (!rows)
        return rows.error();
    if (rows->empty() || !rows->front().present)
        return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>{rows->front().value};
}

// Includes leased mails and those waiting for a retry.
platform::Result<std::int64_t> SqliteMailQueue::size()
{
    std::lock_guard lock(m_mutex);
    auto rows = m_store.select<Number>("SELECT COUNT(*) AS value, 1 AS present FROM mail_queue");
    if (!rows)
        return rows.error();
    return rows->empty() ? 0 : rows->front().value;
}

} // namespace server::accounts
