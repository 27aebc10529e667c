/*
 * Keeps accounts, sessions and mailed codes in three SQLite tables behind one connection. Calls on
 * an open store run under its mutex: accountWhere and liveCode expect the caller to hold it, while
 * sessionWhere takes it itself. Lookups keep three outcomes apart: an error when the query failed,
 * an empty optional when nothing matched, and otherwise the record. Using a mailed code reads the
 * code, changes the account and drops the codes inside one immediate transaction. The current time
 * comes in as an argument, and a row counts as live only while its expiry is strictly later than
 * that.
 */
#include "server/accounts/AccountStore.h"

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
    auth_time INTEGER NOT NULL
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

// Moves the first row out, so the vector's element must not be used afterwards. The queries here
// filter on a primary key or a UNIQUE column, so there is at most one row and no ORDER BY is
// needed.
template <class Record>
std::optional<Record> firstOf(std::vector<Record>& rows)
{
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

} // namespace

platform::Result<std::unique_ptr<AccountStore>> AccountStore::open(const std::string& path)
{
    auto store = platform::RecordStore::open(path);
    if (!store)
        return store.error();
    // Runs at each open, not just the first. SQLite keeps foreign_keys per connection, and with it
    // off the ON DELETE CASCADE clauses would do nothing, so deleteAccount would leave sessions
    // and codes behind. IF NOT EXISTS leaves existing tables as they are, which also means that a
    // column added to the schema text does not reach a file made earlier.
    if (auto made = store->database().exec(schema); !made)
        return made.error();
    return std::make_unique<AccountStore>(std::move(*store));
}

// Takes no lock, so that it can run as one step of a longer operation such as useVerifyCode; the
// caller must hold m_mutex. The SQL needs exactly one placeholder, which gets the value.
platform::Result<AccountStore::MaybeAccount> AccountStore::accountWhere(std::string_view sql,
                                                                        const platform::SqliteValue& value)
{
    auto rows = m_store.select<AccountRecord>(sql, value);
    if (!rows)
        return rows.error();
    return firstOf(*rows);
}

platform::Result<AccountStore::MaybeAccount> AccountStore::accountByEmail(std::string_view email)
{
    std::lock_guard lock(m_mutex);
    // Matches on the key that createAccount computes with the same function, not on the address as
    // typed. Changing how emailKey works would cut off accounts stored under the old form.
    return accountWhere("SELECT * FROM accounts WHERE email_key = ?", AccountFieldRules::emailKey(email));
}

platform::Result<AccountStore::MaybeAccount> AccountStore::accountById(std::int64_t id)
{
    std::lock_guard lock(m_mutex);
    return accountWhere("SELECT * FROM accounts WHERE id = ?", id);
}

// Leaves the check for a taken address to the UNIQUE constraint instead of a SELECT beforehand, so
// two sign-ups with one address cannot both get through, even from separate connections. The
// returned record is built here and not read back, so fields not set below keep the record's own
// defaults.
platform::Result<AccountStore::MaybeAccount> AccountStore::createAccount(const std::string& email,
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
        // The code belongs to the connection's latest failure, so it has to be read before another
        // statement runs. A UNIQUE conflict becomes an empty result, and other failures stay
        // errors. A clash on user_id would give the same empty result as one on email_key.
        if (m_store.database().lastErrorCode() == SQLITE_CONSTRAINT_UNIQUE)
            return MaybeAccount{};
        return inserted.error();
    }
    // The last row id is also kept per connection. Holding the mutex since the INSERT keeps
    // another thread's insert from replacing it.
    account.id = m_store.database().lastInsertRowId();
    return MaybeAccount{std::move(account)};
}

// Changes the hash alone: sessions and reset codes stay, unlike in useResetCode. An id that
// matches no row is not an SQL error, so the status does not tell whether the account exists.
platform::Status AccountStore::setPasswordHash(std::int64_t accountId, const std::string& passwordHash)
{
    std::lock_guard lock(m_mutex);
    return m_store.execute("UPDATE accounts SET password_hash = ? WHERE id = ?", {passwordHash, accountId});
}

platform::Status AccountStore::setDisplayName(std::int64_t accountId, const std::string& displayName)
{
    std::lock_guard lock(m_mutex);
    return m_store.execute("UPDATE accounts SET display_name = ? WHERE id = ?", {displayName, accountId});
}

platform::Status AccountStore::deleteAccount(std::int64_t accountId)
{
    std::lock_guard lock(m_mutex);
    // Sessions and codes go with it (ON DELETE CASCADE).
    return m_store.execute("DELETE FROM accounts WHERE id = ?", {accountId});
}

platform::Status AccountStore::addSession(const SessionRecord& session)
{
    std::lock_guard lock(m_mutex);
    // The row id is left out for SQLite to assign, and it is not handed back. The insert fails for
    // an account id that does not exist and for a digest already stored.
    return m_store.execute("INSERT INTO sessions (account_id, id_token_digest, id_expires_at, refresh_token_digest, "
                           "refresh_expires_at, auth_time) VALUES (?, ?, ?, ?, ?, ?)",
                           {session.accountId, session.idTokenDigest, session.idExpiresAt,
                            session.refreshTokenDigest, session.refreshExpiresAt, session.authTime});
}

// Shared by both token lookups. The SQL must take the digest first and the time second, and
// refresh must name the same column the SQL filters on, or the comparison below would reject each
// row found.
platform::Result<AccountStore::MaybeSession> AccountStore::sessionWhere(std::string_view sql,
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

platform::Result<AccountStore::MaybeSession> AccountStore::sessionByIdToken(const std::string& digest,
                                                                            std::int64_t now)
{
    // The ID token's expiry decides here, not the refresh token's. With id_expires_at 1000, the
    // session is found at 999 and no longer at 1000.
    return sessionWhere("SELECT * FROM sessions WHERE id_token_digest = ? AND id_expires_at > ?", digest, now,
                        false);
}

platform::Result<AccountStore::MaybeSession> AccountStore::sessionByRefreshToken(const std::string& digest,
                                                                                 std::int64_t now)
{
    return sessionWhere("SELECT * FROM sessions WHERE refresh_token_digest = ? AND refresh_expires_at > ?", digest,
                        now, true);
}

platform::Status AccountStore::updateSession(const SessionRecord& session)
{
    std::lock_guard lock(m_mutex);
    return m_store.update(session);
}

platform::Status AccountStore::addMailCode(const MailCodeRecord& code)
{
    std::lock_guard lock(m_mutex);
    return m_store.insert(code);
}

// The caller must hold m_mutex. The kind is part of the condition, so a verification code cannot
// be used to reset a password. Binding follows the order in the SQL (digest, kind, time), which
// differs from the order of the parameters.
platform::Result<std::optional<MailCodeRecord>> AccountStore::liveCode(std::string_view kind,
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

platform::Result<AccountStore::MaybeAccount> AccountStore::accountForMailCode(std::string_view kind,
                                                                              const std::string& digest,
                                                                              std::int64_t now)
{
    // One lock covers both reads, so no other call on this store can remove the code or the
    // account between them.
    std::lock_guard lock(m_mutex);
    auto code = liveCode(kind, digest, now);
    if (!code)
        return code.error();
    if (!*code)
        return MaybeAccount{};
    return accountWhere("SELECT * FROM accounts WHERE id = ?", (*code)->accountId);
}

platform::Result<AccountStore::MaybeAccount> AccountStore::useVerifyCode(const std::string& digest, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    // An immediate transaction takes SQLite's write lock before the code is read, so of two
    // connections using one code, the second finds it gone. The returns before commit() count on
    // the transaction object undoing its work when it goes out of scope. It is declared after the
    // lock and so ends before the mutex is released.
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
    if (auto dropped = m_store.execute("DELETE FROM mail_codes WHERE account_id = ? AND kind = ?",
                                       {accountId, MailCodeRecord::verifyKind});
        !dropped)
        return dropped.error();
    // Read after the UPDATE and inside the transaction, so the record handed back already shows
    // the address as verified.
    auto account = accountWhere("SELECT * FROM accounts WHERE id = ?", accountId);
    if (!account)
        return account.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return account;
}

// The hash is made by the caller beforehand, which keeps slow hashing out of the write
// transaction. For an unknown or expired code it is simply not stored. The new password, the ended
// sessions and the dropped codes take effect together at commit or not at all.
platform::Result<AccountStore::MaybeAccount> AccountStore::useResetCode(const std::string& digest, std::int64_t now,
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

platform::Status AccountStore::deleteExpired(std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    // Goes by the refresh token's expiry, because a session whose ID token has run out can still
    // be found by its refresh token. The <= is the exact opposite of the > in the lookups, so no
    // row that is still live gets deleted. If this statement fails, the codes are left for a later
    // call.
    if (auto sessions = m_store.execute("DELETE FROM sessions WHERE refresh_expires_at <= ?", {now}); !sessions)
        return sessions;
    return m_store.execute("DELETE FROM mail_codes WHERE expires_at <= ?", {now});
}

} // namespace server::accounts
