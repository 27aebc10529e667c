/*
 * Stores outgoing mail as rows and hands them to senders under time-limited claims. A mail is due
 * as soon as it is enqueued, is claimed by an owner until a deadline, and is then removed or put
 * back with a new attempt time; if neither happens, the claim lapses and the mail can be claimed
 * again. Each operation is one statement on its own leased connection, so no row lock spans two
 * calls.
 */
#include "server/accounts/PostgresMailQueue.h"

namespace server::accounts {

namespace {

// The attempt is counted at the claim, not after sending, so a sender that dies midway has still
// used one; RETURNING gives the raised value.
constexpr const char* claimSql = R"sql(
UPDATE account_mail_queue SET claimed_by = $1, claimed_until = $2, attempts = attempts + 1
WHERE id = (SELECT id FROM account_mail_queue WHERE next_attempt_at <= $3 AND claimed_until <= $3
            ORDER BY next_attempt_at, id LIMIT 1 FOR UPDATE SKIP LOCKED)
RETURNING id, name, recipient, message, queued_at, next_attempt_at, attempts
)sql";

} // namespace

template <class... Values>
platform::Result<platform::PostgresRows> PostgresMailQueue::run(std::string_view sql, const Values&... values)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return lease->connection().run(sql, values...);
}

platform::Result<std::int64_t> PostgresMailQueue::enqueue(const QueuedMail& mail, std::int64_t now)
{
    // Committed when the statement returns (no transaction around it).
    auto rows = run("INSERT INTO account_mail_queue (name, recipient, message, queued_at, next_attempt_at) "
                    "VALUES ($1, $2, $3, $4, $4) RETURNING id",
                    mail.name, mail.recipient, mail.message, now);
    if (!rows)
        return rows.error();
    if (rows->rowCount() == 0)
        return platform::makeError("mail queue: the insert gave no id");
    return rows->integer(0, 0).value_or(0);
}

// `lease` is a duration: now = 1000 and lease = 300 hold the row until 1300, and from 1300 on it
// can be claimed again.
platform::Result<std::optional<QueuedMail>> PostgresMailQueue::claimNextDue(const std::string& owner,
                                                                            std::int64_t now, std::int64_t lease)
{
    auto rows = run(claimSql, owner, now + lease, now);
    if (!rows)
        return rows.error();
    if (rows->rowCount() == 0)
        return std::optional<QueuedMail>{};
    QueuedMail mail;
    mail.id = rows->integer(0, 0).value_or(0);
    mail.name = rows->text(0, 1);
    mail.recipient = rows->text(0, 2);
    mail.message = rows->text(0, 3);
    mail.queuedAt = rows->integer(0, 4).value_or(0);
    mail.nextAttemptAt = rows->integer(0, 5).value_or(0);
    mail.attempts = rows->integer(0, 6).value_or(0);
    return std::optional<QueuedMail>{std::move(mail)};
}

// The owner condition protects a mail that another sender claimed after this claim lapsed: then no
// row matches, nothing is deleted, and the call still reports success.
platform::Status PostgresMailQueue::remove(std::int64_t id, const std::string& owner)
{
    auto rows = run("DELETE FROM account_mail_queue WHERE id = $1 AND claimed_by = $2", id, owner);
    if (!rows)
        return rows.error();
    return {};
}

// Resetting claimed_until matters as much as the new time: a claim needs both to have passed, so a
// leftover deadline could hold the retry back.
platform::Status PostgresMailQueue::retryAt(std::int64_t id, const std::string& owner, std::int64_t at)
{
    auto rows = run("UPDATE account_mail_queue SET next_attempt_at = $1, claimed_by = '', claimed_until = 0 "
                    "WHERE id = $2 AND claimed_by = $3",
                    at, id, owner);
    if (!rows)
        return rows.error();
    return {};
}

// A row becomes claimable when the later of its two times is reached: due at 100 but claimed until
// 500 gives 500. MIN over an empty table is one row holding NULL, hence the null test.
platform::Result<std::optional<std::int64_t>> PostgresMailQueue::nextWake()
{
    auto rows = run("SELECT MIN(GREATEST(next_attempt_at, claimed_until)) FROM account_mail_queue");
    if (!rows)
        return rows.error();
    if (rows->rowCount() == 0 || rows->isNull(0, 0))
        return std::optional<std::int64_t>{};
    return rows->integer(0, 0);
}

platform::Result<std::int64_t> PostgresMailQueue::size()
{
    auto rows = run("SELECT COUNT(*) FROM account_mail_queue");
    if (!rows)
        return rows.error();
    return rows->rowCount() == 0 ? 0 : rows->integer(0, 0).value_or(0);
}

} // namespace server::accounts
