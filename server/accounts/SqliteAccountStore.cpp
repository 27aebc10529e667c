/*
 * Keeps accounts, their sessions and their mailed codes in one SQLite file. Tokens and codes are
 * looked up by digest together with an expiry time, and a missing, expired or used one comes back
 * as an empty optional, apart from database errors. The public methods that work on an open store
 * take its mutex for their whole run, while the private helpers `accountWhere` and `liveCode` rely
 * on their caller holding it. Changes that read before they write, such as renewing a session or
 * using a code, also run in an immediate transaction, so they happen as a whole.
 */
#include "server/accounts/SqliteAccountStore.h"

#include "platform/files/Files.h"
#include "platform/sqlite/SqliteTransaction.h"
#include "server/accounts/AccountFieldRules.h"
#include "server/accounts/SecretToken.h"

#include <sqlite3.h>

namespace server::accounts {

namespace {

// WAL with NORMAL syncing: a commit costs no fsync of its own, and a crash
// can lose at most the last sessions handed out, never corrupt the file.
constexpr const char* schema = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS accounts (
    id INTEGER PRIMARY KEY,
    user_id TEXT NOT NULL UNIQUE,
    email TEXT NOT NULL,
    email_key TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    display_name TEXT NOT NULL DEFAULT '',
    email_verified INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
    id INTEGER PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    id_token_digest TEXT NOT NULL UNIQUE,
    id_expires_at INTEGER NOT NULL,
    refresh_token_digest TEXT NOT NULL UNIQUE,
    refresh_expires_at INTEGER NOT NULL,
    auth_time INTEGER NOT NULL,
    previous_refresh_digest TEXT NOT NULL DEFAULT '',
    previous_refresh_until INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS sessions_by_account ON sessions(account_id);
CREATE TABLE IF NOT EXISTS mail_codes (
    code_digest TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS mail_codes_by_account ON mail_codes(account_id);
)sql";

// Files made by an earlier version lack the columns added since.
constexpr const char* previousRefreshColumns = R"sql(
ALTER TABLE sessions ADD COLUMN previous_refresh_digest TEXT NOT NULL DEFAULT '';
ALTER TABLE sessions ADD COLUMN previous_refresh_until INTEGER NOT NULL DEFAULT 0;
)sql";

// Kept out of the main schema because an older sessions table has no such column until
// `upgradeSchema` adds it, and making the index would fail. Rows with an empty digest, meaning no
// previous token, are left out of the index, so a query can use it only for a non-empty digest.
constexpr const char* laterIndexes = R"sql(
CREATE INDEX IF NOT EXISTS sessions_by_previous_refresh ON sessions(previous_refresh_digest)
    WHERE previous_refresh_digest != '';
)sql";

// Moves the first row out, so `rows` should not be read afterwards. Further rows are ignored.
template <class Record>
std::optional<Record> firstOf(std::vector<Record>& rows)
{
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

} // namespace

platform::Result<std::unique_ptr<SqliteAccountStore>> SqliteAccountStore::open(const std::string& path)
{
    // Made 0600 before SQLite opens it; its -wal and -shm files take the
    // database file's mode. Ones left by an earlier version are tightened.
    if (auto made = platform::createOwnerOnlyFile(path); !made)
        return made.error();
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        if (auto tightened = platform::restrictFileToOwner(path + suffix); !tightened)
            return tightened.error();
    auto store = platform::RecordStore::open(path);
    if (!store)
        return store.error();
    // Runs at every open, not just for a new file: SQLite keeps `foreign_keys` per connection, and
    // without it deleting an account would leave its sessions and codes behind. Tables that exist
    // already are left as they are, which is why the upgrade below is needed.
    if (auto made = store->database().exec(schema); !made)
        return made.error();
    auto opened = std::make_unique<SqliteAccountStore>(std::move(*store));
    if (auto upgraded = opened->upgradeSchema(); !upgraded)
        return upgraded.error();
    return opened;
}

// Brings an older file up to the current columns and can be run again without harm. One column is
// probed for both, since they are added together.
platform::Status SqliteAccountStore::upgradeSchema()
{
    auto probe = m_store.database().prepare(
        "SELECT 1 FROM pragma_table_info('sessions') WHERE name = 'previous_refresh_digest'");
    if (!probe)
        return probe.error();
    auto step = probe->step();
    if (!step)
        return step.error();
    // No row means the column is missing. On a new file the schema has just made it, so the ALTER
    // statements, which would fail on an existing column, are skipped.
    if (*step == platform::SqliteStep::done)
        if (auto added = m_store.database().exec(previousRefreshColumns); !added)
            return added;
    return m_store.database().exec(laterIndexes);
}

// Takes no lock itself; the caller must hold the mutex. `sql` needs exactly one placeholder, and
// finding no row gives an empty optional, not an error.
platform::Result<SqliteAccountStore::MaybeAccount> SqliteAccountStore::accountWhere(std::string_view sql,
                                                                        const platform::SqliteValue& value)
{
    auto rows = m_store.select<AccountRecord>(sql, value);
    if (!rows)
        return rows.error();
    return firstOf(*rows);
}

platform::Result<SqliteAccountStore::MaybeAccount> SqliteAccountStore::accountByEmail(std::string_view email)
{
    std::lock_guard lock(m_mutex);
    // Searches by the key that `createAccount` stores, not by the address as typed, so both must
    // derive it with the same rule.
    return accountWhere("SELECT * FROM accounts WHERE email_key = ?", AccountFieldRules::emailKey(email));
}

platform::Result<SqliteAccountStore::MaybeAccount> SqliteAccountStore::accountById(std::int64_t id)
{
    std::lock_guard lock(m_mutex);
    return accountWhere("SELECT * FROM accounts WHERE id = ?", id);
}

// Gives an empty optional when the address is taken. It lets the UNIQUE columns decide instead of
// looking first, so another connection cannot slip the same address in between a check and the
// insert.
platform::Result<SqliteAccountStore::MaybeAccount> SqliteAccountStore::createAccount(const std::string& email,
                                                                         const std::string& passwordHash,
                                                                         std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    AccountRecord account;
    account.userId = SecretToken::makeUserId();
    account.email = email;
    account.emailKey = AccountFieldRules::emailKey(email);
    account.passwordHash = passwordHash;
    account.createdAt = now;
    auto inserted = m_store.execute(
        "INSERT INTO accounts (user_id, email, email_key, password_hash, created_at) VALUES (?, ?, ?, ?, ?)",
        {account.userId, account.email, account.emailKey, account.passwordHash, account.createdAt});
    if (!inserted) {
        // Only a broken UNIQUE rule counts as taken; a full disk or a locked file is still
        // reported as an error. The code must be read before another statement on this connection
        // replaces it.
        if (m_store.database().lastErrorCode() == SQLITE_CONSTRAINT_UNIQUE)
            return MaybeAccount{};
        return inserted.error();
    }
    // Still under the mutex, so no other insert through this store can have changed the last row
    // id. The record is returned as filled in here and not read back from the table.
    account.id = m_store.database().lastInsertRowId();
    return MaybeAccount{std::move(account)};
}

platform::Status SqliteAccountStore::setPasswordHash(std::int64_t accountId, const std::string& passwordHash)
{
    std::lock_guard lock(m_mutex);
    return m_store.execute("UPDATE accounts SET password_hash = ? WHERE id = ?", {passwordHash, accountId});
}

platform::Status SqliteAccountStore::setDisplayName(std::int64_t accountId, const std::string& displayName)
{
    std::lock_guard lock(m_mutex);
    return m_store.execute("UPDATE accounts SET display_name = ? WHERE id = ?", {displayName, accountId});
}

platform::Status SqliteAccountStore::deleteAccount(std::int64_t accountId)
{
    std::lock_guard lock(m_mutex);
    // Sessions and codes go with it (ON DELETE CASCADE).
    return m_store.execute("DELETE FROM accounts WHERE id = ?", {accountId});
}

// The two previous-token columns are not written and keep their defaults, '' and 0, so a new
// session has no older refresh token that would be accepted.
platform::Status SqliteAccountStore::addSession(const SessionRecord& session)
{
    std::lock_guard lock(m_mutex);
    return m_store.execute("INSERT INTO sessions (account_id, id_token_digest, id_expires_at, refresh_token_digest, "
                           "refresh_expires_at, auth_time) VALUES (?, ?, ?, ?, ?, ?)",
                           {session.accountId, session.idTokenDigest, session.idExpiresAt,
                            session.refreshTokenDigest, session.refreshExpiresAt, session.authTime});
}

// `sql` must take the digest first and the time second, and `refresh` must name the column it
// searches by. With the wrong flag the second comparison looks at the other token's digest and a
// good session is reported as missing.
platform::Result<SqliteAccountStore::MaybeSession> SqliteAccountStore::sessionWhere(std::string_view sql,
                                                                        const std::string& digest,
                                                                        std::int64_t now, bool refresh)
{
    std::lock_guard lock(m_mutex);
    auto rows = m_store.select<SessionRecord>(sql, digest, now);
    if (!rows)
        return rows.error();
    auto session = firstOf(*rows);
    // The lookup went by digest; comparing once more in constant time costs
    // nothing and keeps the check independent of how SQLite compares.
    if (session && !SecretToken::sameDigest(refresh ? session->refreshTokenDigest : session->idTokenDigest, digest))
        return MaybeSession{};
    return session;
}

platform::Result<SqliteAccountStore::MaybeSession> SqliteAccountStore::sessionByIdToken(const std::string& digest,
                                                                            std::int64_t now)
{
    // The expiry is the first second at which the token no longer works: with `id_expires_at` 100
    // it is found at 99 but not at 100.
    return sessionWhere("SELECT * FROM sessions WHERE id_token_digest = ? AND id_expires_at > ?", digest, now,
                        false);
}

// Finds a session by its current refresh token only. One that was just replaced is accepted by
// `renewByRefreshToken` and `endSessionOfRefreshToken`, not here.
platform::Result<SqliteAccountStore::MaybeSession> SqliteAccountStore::sessionByRefreshToken(const std::string& digest,
                                                                                 std::int64_t now)
{
    return sessionWhere("SELECT * FROM sessions WHERE refresh_token_digest = ? AND refresh_expires_at > ?", digest,
                        now, true);
}

platform::Status SqliteAccountStore::updateSession(const SessionRecord& session)
{
    std::lock_guard lock(m_mutex);
    return m_store.update(session);
}

// Swaps a session's tokens for new ones and lets the replaced refresh token work once more for
// `grace` seconds, for a client that never got the answer. With grace 60, renewing A at 1000 makes
// B current and keeps A until 1060. If A comes again at 1030, C becomes current and nothing is
// kept: A and B are both dead from then on. An unknown or expired token gives an empty optional
// and changes nothing.
platform::Result<SqliteAccountStore::MaybeSession> SqliteAccountStore::renewByRefreshToken(const std::string& digest,
                                                                              std::int64_t now, std::int64_t grace,
                                                                              const NewTokens& tokens)
{
    std::lock_guard lock(m_mutex);
    // Takes SQLite's write lock before reading. Otherwise two connections could both find the same
    // token current and each replace it, and one client would be left with tokens that do not
    // work.
    auto transaction = platform::SqliteTransaction::beginImmediate(m_store.database());
    if (!transaction)
        return transaction.error();
    auto current = m_store.select<SessionRecord>(
        "SELECT * FROM sessions WHERE refresh_token_digest = ? AND refresh_expires_at > ?", digest, now);
    if (!current)
        return current.error();
    std::optional<SessionRecord> session = firstOf(*current);
    if (session && SecretToken::sameDigest(session->refreshTokenDigest, digest)) {
        session->previousRefreshDigest = digest;
        session->previousRefreshUntil = now + grace;
    } else {
        // Reached when the token is not a current one. The session's own refresh expiry is checked
        // as well, so the grace time cannot revive a session that has run out.
        auto previous = m_store.select<SessionRecord>(
            "SELECT * FROM sessions WHERE previous_refresh_digest = ? AND previous_refresh_until > ? "
            "AND refresh_expires_at > ?",
            digest, now, now);
        if (!previous)
            return previous.error();
        session = firstOf(*previous);
        if (!session || !SecretToken::sameDigest(session->previousRefreshDigest, digest))
            return MaybeSession{};
        // Makes the grace good for one use. The token replaced on this path gets no grace of its
        // own, so it stops working at once.
        session->previousRefreshDigest.clear();
        session->previousRefreshUntil = 0;
    }
    // Both tokens change together, so the old ID token ends here too, even if it had time left.
    // The row id and `authTime` are kept: it stays the same session, with its original sign-in
    // time.
    session->idTokenDigest = tokens.idTokenDigest;
    session->idExpiresAt = tokens.idExpiresAt;
    session->refreshTokenDigest = tokens.refreshTokenDigest;
    session->refreshExpiresAt = tokens.refreshExpiresAt;
    if (auto updated = m_store.update(*session); !updated)
        return updated.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return session;
}

// Removes the sessions that `sql` selects and returns the account they belonged to, or an empty
// optional when none matched, which is not an error. The rows are read first because the account
// id is gone once they are deleted. If several match, the last one's account is returned.
template <class... Values>
platform::Result<std::optional<std::int64_t>> SqliteAccountStore::endSessionWhere(std::string_view sql,
                                                                           const Values&... values)
{
    std::lock_guard lock(m_mutex);
    auto transaction = platform::SqliteTransaction::beginImmediate(m_store.database());
    if (!transaction)
        return transaction.error();
    auto rows = m_store.select<SessionRecord>(sql, values...);
    if (!rows)
        return rows.error();
    std::optional<std::int64_t> accountId;
    for (const SessionRecord& session : *rows) {
        if (auto removed = m_store.remove(session); !removed)
            return removed.error();
        accountId = session.accountId;
    }
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return accountId;
}

// Has no expiry check on purpose of the query: an ID token that has run out still names its
// session and can end it.
platform::Result<std::optional<std::int64_t>> SqliteAccountStore::endSessionOfIdToken(const std::string& digest)
{
    return endSessionWhere("SELECT * FROM sessions WHERE id_token_digest = ?", digest);
}

// The current token ends its session even after it has expired, but a replaced one does so only
// within its grace time. If A was replaced by B at 1000 with grace 60, signing out with A at 1030
// ends the session that now holds B; at 1060 it finds nothing.
platform::Result<std::optional<std::int64_t>> SqliteAccountStore::endSessionOfRefreshToken(const std::string& digest,
                                                                                    std::int64_t now)
{
    return endSessionWhere("SELECT * FROM sessions WHERE refresh_token_digest = ? OR "
                           "(previous_refresh_digest = ? AND previous_refresh_until > ?)",
                           digest, digest, now);
}

platform::Status SqliteAccountStore::addMailCode(const MailCodeRecord& code)
{
    std::lock_guard lock(m_mutex);
    return m_store.insert(code);
}

// The caller must hold the mutex. The kind is part of the search, so a code mailed to verify an
// address cannot be used to reset a password, or the other way round.
platform::Result<std::optional<MailCodeRecord>> SqliteAccountStore::liveCode(std::string_view kind,
                                                                       const std::string& digest, std::int64_t now)
{
    auto rows = m_store.select<MailCodeRecord>(
        "SELECT * FROM mail_codes WHERE code_digest = ? AND kind = ? AND expires_at > ?", digest, kind, now);
    if (!rows)
        return rows.error();
    auto code = firstOf(*rows);
    if (code && !SecretToken::sameDigest(code->codeDigest, digest))
        return std::optional<MailCodeRecord>{};
    return code;
}

// Only looks: the code is not used up and can still be given to `useVerifyCode` or `useResetCode`
// afterwards. Those check it again, as it may expire or be used in the meantime.
platform::Result<SqliteAccountStore::MaybeAccount> SqliteAccountStore::accountForMailCode(std::string_view kind,
                                                                              const std::string& digest,
                                                                              std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    auto code = liveCode(kind, digest, now);
    if (!code)
        return code.error();
    if (!*code)
        return MaybeAccount{};
    return accountWhere("SELECT * FROM accounts WHERE id = ?", (*code)->accountId);
}

// Checks the code, marks the address verified and drops the code in one transaction, so a code
// works once even when two requests bring it together: the second finds it gone and gets an empty
// optional.
platform::Result<SqliteAccountStore::MaybeAccount> SqliteAccountStore::useVerifyCode(const std::string& digest, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    auto transaction = platform::SqliteTransaction::beginImmediate(m_store.database());
    if (!transaction)
        return transaction.error();
    auto code = liveCode(MailCodeRecord::verifyKind, digest, now);
    if (!code)
        return code.error();
    if (!*code)
        return MaybeAccount{};
    const std::int64_t accountId = (*code)->accountId;
    if (auto set = m_store.execute("UPDATE accounts SET email_verified = 1 WHERE id = ?", {accountId}); !set)
        return set.error();
    // Goes by account and kind, not by digest, so codes from earlier verification mails stop
    // working as well.
    if (auto dropped = m_store.execute("DELETE FROM mail_codes WHERE account_id = ? AND kind = ?",
                                       {accountId, MailCodeRecord::verifyKind});
        !dropped)
        return dropped.error();
    // Read after the update, so the record returned already shows the address as verified.
    auto account = accountWhere("SELECT * FROM accounts WHERE id = ?", accountId);
    if (!account)
        return account.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return account;
}

// Sets the new password hash, which the caller has already computed, and ends the account's
// sessions in the same transaction. A failure before the commit returns an error, never an
// account. An unknown, expired or used code gives an empty optional with the password unchanged.
platform::Result<SqliteAccountStore::MaybeAccount> SqliteAccountStore::useResetCode(const std::string& digest, std::int64_t now,
                                                                        const std::string& passwordHash)
{
    std::lock_guard lock(m_mutex);
    auto transaction = platform::SqliteTransaction::beginImmediate(m_store.database());
    if (!transaction)
        return transaction.error();
    auto code = liveCode(MailCodeRecord::resetKind, digest, now);
    if (!code)
        return code.error();
    if (!*code)
        return MaybeAccount{};
    const std::int64_t accountId = (*code)->accountId;
    if (auto set = m_store.execute("UPDATE accounts SET password_hash = ? WHERE id = ?", {passwordHash, accountId});
        !set)
        return set.error();
    // Whoever knew the old password may hold a session; the new one ends them.
    if (auto ended = m_store.execute("DELETE FROM sessions WHERE account_id = ?", {accountId}); !ended)
        return ended.error();
    // Other reset mails for the account lose their effect too, so an older one cannot change the
    // password again. Verification codes are kept.
    if (auto dropped = m_store.execute("DELETE FROM mail_codes WHERE account_id = ? AND kind = ?",
                                       {accountId, MailCodeRecord::resetKind});
        !dropped)
        return dropped.error();
    auto account = accountWhere("SELECT * FROM accounts WHERE id = ?", accountId);
    if (!account)
        return account.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return account;
}

// A session goes by its refresh expiry, not its ID token's, because one with an expired ID token
// can still be renewed. `<=` is the exact opposite of the `>` in the lookups, so no row is removed
// while it could still be found by its refresh token or code. If the first delete fails the codes
// are left for a later run.
platform::Status SqliteAccountStore::deleteExpired(std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    if (auto sessions = m_store.execute("DELETE FROM sessions WHERE refresh_expires_at <= ?", {now}); !sessions)
        return sessions;
    return m_store.execute("DELETE FROM mail_codes WHERE expires_at <= ?", {now});
}

} // namespace server::accounts
