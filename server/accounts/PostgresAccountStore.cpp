/*
 * Keeps accounts, their sessions and the codes of mailed links in PostgreSQL. Methods that need
 * one statement mostly go through run(), which leases a connection for that statement;
 * renewByRefreshToken() and useCode() hold one connection and a transaction, and lock the row they
 * decide on. Tokens and codes are stored and looked up as digests, and a lookup that hands back a
 * session or an account for one compares the digest again in code. A missing, expired or already
 * used entry is an empty optional, while an error means the database call failed.
 */
#include "server/accounts/PostgresAccountStore.h"

#include "platform/postgres/PostgresTransaction.h"
#include "server/accounts/AccountFieldRules.h"
#include "server/accounts/SecretToken.h"

namespace server::accounts {

namespace {

// accountOf() reads these by position, so the order here and the column numbers there must change
// together.
constexpr const char* accountColumns =
    "id, user_id, email, email_key, password_hash, display_name, email_verified, created_at";
// sessionOf() depends on this order in the same way; a new column belongs at the end of both.
constexpr const char* sessionColumns =
    "id, account_id, id_token_digest, id_expires_at, refresh_token_digest, refresh_expires_at, auth_time, "
    "previous_refresh_digest, previous_refresh_until";

// The columns read through this are NOT NULL in the schema and callers check for a row first, so
// the 0 is only a fallback.
std::int64_t numberAt(const platform::PostgresRows& rows, int row, int column)
{
    return rows.integer(row, column).value_or(0);
}

// Reads row 0 only, which is enough because the account lookups go by id or email_key, both
// unique. No row gives an empty optional.
AccountStore::MaybeAccount accountOf(const platform::PostgresRows& rows)
{
    if (rows.rowCount() == 0)
        return std::nullopt;
    AccountRecord account;
    account.id = numberAt(rows, 0, 0);
    account.userId = rows.text(0, 1);
    account.email = rows.text(0, 2);
    account.emailKey = rows.text(0, 3);
    account.passwordHash = rows.text(0, 4);
    account.displayName = rows.text(0, 5);
    account.emailVerified = static_cast<int>(numberAt(rows, 0, 6));
    account.createdAt = numberAt(rows, 0, 7);
    return account;
}

AccountStore::MaybeSession sessionOf(const platform::PostgresRows& rows)
{
    if (rows.rowCount() == 0)
        return std::nullopt;
    SessionRecord session;
    session.id = numberAt(rows, 0, 0);
    session.accountId = numberAt(rows, 0, 1);
    session.idTokenDigest = rows.text(0, 2);
    session.idExpiresAt = numberAt(rows, 0, 3);
    session.refreshTokenDigest = rows.text(0, 4);
    session.refreshExpiresAt = numberAt(rows, 0, 5);
    session.authTime = numberAt(rows, 0, 6);
    session.previousRefreshDigest = rows.text(0, 7);
    session.previousRefreshUntil = numberAt(rows, 0, 8);
    return session;
}

// The condition becomes part of the SQL text as it stands, so it must be a literal from this file,
// with values passed as $1 and so on.
std::string selectAccount(const char* where)
{
    return std::string("SELECT ") + accountColumns + " FROM accounts WHERE " + where;
}

// The condition ends the statement, which lets a caller append FOR UPDATE to it.
std::string selectSession(const char* where)
{
    return std::string("SELECT ") + sessionColumns + " FROM account_sessions WHERE " + where;
}

// The lookup went by digest; comparing once more in constant time keeps
// the check independent of how the database compares.
AccountStore::MaybeSession checked(AccountStore::MaybeSession session, const std::string& digest, bool refresh)
{
    // A mismatch looks the same to the caller as a token that was not found; an empty session
    // passes through.
    if (session && !SecretToken::sameDigest(refresh ? session->refreshTokenDigest : session->idTokenDigest, digest))
        return std::nullopt;
    return session;
}

// Takes the connection instead of leasing one, so that renewByRefreshToken() can run it inside its
// transaction. account_id is not written, so a session stays with its account. An id that matches
// no row changes nothing and is not reported.
platform::Status updateTokens(platform::PostgresConnection& connection, const SessionRecord& session)
{
    auto updated = connection.run(
        "UPDATE account_sessions SET id_token_digest = $1, id_expires_at = $2, refresh_token_digest = $3, "
        "refresh_expires_at = $4, auth_time = $5, previous_refresh_digest = $6, previous_refresh_until = $7 "
        "WHERE id = $8",
        session.idTokenDigest, session.idExpiresAt, session.refreshTokenDigest, session.refreshExpiresAt,
        session.authTime, session.previousRefreshDigest, session.previousRefreshUntil, session.id);
    if (!updated)
        return updated.error();
    return {};
}

// Meant for RETURNING: an empty result tells the caller that the statement touched no row.
std::optional<std::int64_t> firstNumber(const platform::PostgresRows& rows)
{
    if (rows.rowCount() == 0)
        return std::nullopt;
    return rows.integer(0, 0);
}

} // namespace

// Each call takes its own lease and may land on a different connection, so statements that must
// share a transaction or a row lock cannot go through here.
template <class... Values>
platform::Result<platform::PostgresRows> PostgresAccountStore::run(std::string_view sql, const Values&... values)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return lease->connection().run(sql, values...);
}

platform::Result<AccountStore::MaybeAccount> PostgresAccountStore::accountByEmail(std::string_view email)
{
    // createAccount() stores the key made by the same function, so an address is found by the form
    // it was stored under.
    auto rows = run(selectAccount("email_key = $1"), AccountFieldRules::emailKey(email));
    if (!rows)
        return rows.error();
    return accountOf(*rows);
}

platform::Result<AccountStore::MaybeAccount> PostgresAccountStore::accountById(std::int64_t id)
{
    auto rows = run(selectAccount("id = $1"), id);
    if (!rows)
        return rows.error();
    return accountOf(*rows);
}

// Gives the new account, or an empty optional when the address is taken. The columns left out of
// the INSERT get the table's defaults, so a new account starts unverified.
platform::Result<AccountStore::MaybeAccount> PostgresAccountStore::createAccount(const std::string& email,
                                                                                 const std::string& passwordHash,
                                                                                 std::int64_t now)
{
    AccountRecord account;
    account.userId = SecretToken::makeUserId();
    account.email = email;
    account.emailKey = AccountFieldRules::emailKey(email);
    account.passwordHash = passwordHash;
    account.createdAt = now;
    // The unique address decides between two instances signing one up.
    auto rows = run("INSERT INTO accounts (user_id, email, email_key, password_hash, created_at) "
                    "VALUES ($1, $2, $3, $4, $5) ON CONFLICT DO NOTHING RETURNING id",
                    account.userId, account.email, account.emailKey, account.passwordHash, account.createdAt);
    if (!rows)
        return rows.error();
    // Of two sign-ups for one address at the same moment, one gets its id back. The other hits the
    // unique key, gets no row and ends as an empty optional, not an error. With no conflict target
    // named, a clash of user_id ends the same way.
    auto id = firstNumber(*rows);
    if (!id)
        return MaybeAccount{};
    account.id = *id;
    return MaybeAccount{std::move(account)};
}

// Leaves the account's sessions alone, unlike a reset through useCode(), which ends them.
platform::Status PostgresAccountStore::setPasswordHash(std::int64_t accountId, const std::string& passwordHash)
{
    auto rows = run("UPDATE accounts SET password_hash = $1 WHERE id = $2", passwordHash, accountId);
    if (!rows)
        return rows.error();
    return {};
}

platform::Status PostgresAccountStore::setDisplayName(std::int64_t accountId, const std::string& displayName)
{
    auto rows = run("UPDATE accounts SET display_name = $1 WHERE id = $2", displayName, accountId);
    if (!rows)
        return rows.error();
    return {};
}

// An id without an account deletes nothing and still counts as success.
platform::Status PostgresAccountStore::deleteAccount(std::int64_t accountId)
{
    // Sessions and codes go with it (ON DELETE CASCADE).
    auto rows = run("DELETE FROM accounts WHERE id = $1", accountId);
    if (!rows)
        return rows.error();
    return {};
}

// The record's id and its previous refresh fields are not written: the database assigns the id,
// and the table's defaults give a new session no earlier token to accept.
platform::Status PostgresAccountStore::addSession(const SessionRecord& session)
{
    auto rows = run("INSERT INTO account_sessions (account_id, id_token_digest, id_expires_at, refresh_token_digest, "
                    "refresh_expires_at, auth_time) VALUES ($1, $2, $3, $4, $5, $6)",
                    session.accountId, session.idTokenDigest, session.idExpiresAt, session.refreshTokenDigest,
                    session.refreshExpiresAt, session.authTime);
    if (!rows)
        return rows.error();
    return {};
}

platform::Result<AccountStore::MaybeSession> PostgresAccountStore::sessionByIdToken(const std::string& digest,
                                                                                    std::int64_t now)
{
    // The end time itself is already too late: a token with id_expires_at 1000 works at 999 and
    // not at 1000. The row stays, since its refresh token may still renew the session.
    auto rows = run(selectSession("id_token_digest = $1 AND id_expires_at > $2"), digest, now);
    if (!rows)
        return rows.error();
    return checked(sessionOf(*rows), digest, false);
}

// Finds the current refresh token only. One that was just replaced is accepted by
// renewByRefreshToken() and endSessionOfRefreshToken(), not here.
platform::Result<AccountStore::MaybeSession> PostgresAccountStore::sessionByRefreshToken(const std::string& digest,
                                                                                         std::int64_t now)
{
    auto rows = run(selectSession("refresh_token_digest = $1 AND refresh_expires_at > $2"), digest, now);
    if (!rows)
        return rows.error();
    return checked(sessionOf(*rows), digest, true);
}

// Writes the record without locking or comparing first, so of two updates to one session the later
// one stands.
platform::Status PostgresAccountStore::updateSession(const SessionRecord& session)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return updateTokens(lease->connection(), session);
}

// Replaces a session's tokens, given its current refresh token or, within the grace time, the one
// before it. Say token A is renewed at 1000 with a grace of 60: B becomes current and A is
// remembered until 1060. If the answer was lost and A comes again at 1030, C becomes current and
// nothing is remembered, so neither A nor B works any more.
platform::Result<AccountStore::MaybeSession> PostgresAccountStore::renewByRefreshToken(const std::string& digest,
                                                                                       std::int64_t now,
                                                                                       std::int64_t grace,
                                                                                       const NewTokens& tokens)
{
    // Declared before the transaction, so the transaction object is destroyed first, while the
    // connection is still leased.
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::PostgresConnection& connection = lease->connection();
    auto transaction = platform::PostgresTransaction::begin(connection);
    if (!transaction)
        return transaction.error();
    // FOR UPDATE: a second renewal with the same token waits for this one
    // and then finds the token replaced.
    auto current = connection.run(
        selectSession("refresh_token_digest = $1 AND refresh_expires_at > $2 FOR UPDATE"), digest, now);
    if (!current)
        return current.error();
    MaybeSession session = checked(sessionOf(*current), digest, true);
    if (session) {
        // The token just used becomes the previous one, overwriting whatever was remembered
        // before; only one step back is kept.
        session->previousRefreshDigest = digest;
        session->previousRefreshUntil = now + grace;
    } else {
        // The session itself must also be unexpired: the grace time does not extend
        // refresh_expires_at.
        auto previous = connection.run(selectSession("previous_refresh_digest = $1 AND previous_refresh_until > $2 "
                                                     "AND refresh_expires_at > $2 FOR UPDATE"),
                                       digest, now);
        if (!previous)
            return previous.error();
        session = sessionOf(*previous);
        // Compared here and not through checked(), which looks only at the current digests.
        if (!session || !SecretToken::sameDigest(session->previousRefreshDigest, digest))
            return MaybeSession{};
        // Clearing these makes the grace renewal work once; otherwise the old token could be used
        // repeatedly until the grace time ended.
        session->previousRefreshDigest.clear();
        session->previousRefreshUntil = 0;
    }
    // authTime keeps the value read from the row, so a renewal does not count as a new sign-in.
    session->idTokenDigest = tokens.idTokenDigest;
    session->idExpiresAt = tokens.idExpiresAt;
    session->refreshTokenDigest = tokens.refreshTokenDigest;
    session->refreshExpiresAt = tokens.refreshExpiresAt;
    if (auto updated = updateTokens(connection, *session); !updated)
        return updated.error();
    // The session is handed back only after the commit, so the caller does not give out tokens the
    // database did not keep.
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return session;
}

// Does not look at the expiry, so an expired ID token still ends its session. Gives the account's
// id, or nothing when no session had that token.
platform::Result<std::optional<std::int64_t>> PostgresAccountStore::endSessionOfIdToken(const std::string& digest)
{
    auto rows = run("DELETE FROM account_sessions WHERE id_token_digest = $1 RETURNING account_id", digest);
    if (!rows)
        return rows.error();
    return firstNumber(*rows);
}

platform::Result<std::optional<std::int64_t>> PostgresAccountStore::endSessionOfRefreshToken(const std::string& digest,
                                                                                            std::int64_t now)
{
    // The replaced token counts during its grace time too, so a client that missed the answer to a
    // renewal can still sign out with the token it has.
    auto rows = run("DELETE FROM account_sessions WHERE refresh_token_digest = $1 OR "
                    "(previous_refresh_digest = $1 AND previous_refresh_until > $2) RETURNING account_id",
                    digest, now);
    if (!rows)
        return rows.error();
    return firstNumber(*rows);
}

// Earlier codes of the account are kept, so several of one kind can be valid side by side until
// useCode() removes them together. A digest already stored is an error, as it is the primary key.
platform::Status PostgresAccountStore::addMailCode(const MailCodeRecord& code)
{
    auto rows = run("INSERT INTO account_mail_codes (code_digest, account_id, kind, expires_at) "
                    "VALUES ($1, $2, $3, $4)",
                    code.codeDigest, code.accountId, code.kind, code.expiresAt);
    if (!rows)
        return rows.error();
    return {};
}

// Only looks: the code stays valid and can be used afterwards. An unknown code, one of another
// kind and an expired one all give the same empty result.
platform::Result<AccountStore::MaybeAccount> PostgresAccountStore::accountForMailCode(std::string_view kind,
                                                                                      const std::string& digest,
                                                                                      std::int64_t now)
{
    auto rows = run("SELECT c.code_digest, a.id, a.user_id, a.email, a.email_key, a.password_hash, a.display_name, "
                    "a.email_verified, a.created_at FROM account_mail_codes c JOIN accounts a ON a.id = c.account_id "
                    "WHERE c.code_digest = $1 AND c.kind = $2 AND c.expires_at > $3",
                    digest, kind, now);
    if (!rows)
        return rows.error();
    if (rows->rowCount() == 0 || !SecretToken::sameDigest(std::string(rows->text(0, 0)), digest))
        return MaybeAccount{};
    AccountRecord account;
    // The digest takes column 0, so each account column sits one place later than in
    // accountColumns and accountOf() cannot read this row.
    account.id = numberAt(*rows, 0, 1);
    account.userId = rows->text(0, 2);
    account.email = rows->text(0, 3);
    account.emailKey = rows->text(0, 4);
    account.passwordHash = rows->text(0, 5);
    account.displayName = rows->text(0, 6);
    account.emailVerified = static_cast<int>(numberAt(*rows, 0, 7));
    account.createdAt = numberAt(*rows, 0, 8);
    return MaybeAccount{std::move(account)};
}

// Uses up a mailed code and applies its effect in one transaction, so a failure on the way does
// not spend the code. passwordHash chooses the effect: null marks the address verified, otherwise
// the new hash is set, the account's sessions are ended and email_verified stays as it was.
platform::Result<AccountStore::MaybeAccount> PostgresAccountStore::useCode(const char* kind, const std::string& digest,
                                                                           std::int64_t now,
                                                                           const std::string* passwordHash)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::PostgresConnection& connection = lease->connection();
    auto transaction = platform::PostgresTransaction::begin(connection);
    if (!transaction)
        return transaction.error();
    // Locked: the same code sent twice at once is used once.
    auto code = connection.run("SELECT code_digest, account_id FROM account_mail_codes WHERE code_digest = $1 "
                               "AND kind = $2 AND expires_at > $3 FOR UPDATE",
                               digest, kind, now);
    if (!code)
        return code.error();
    // A second request with the same code waits at the lock above; once the first has committed,
    // the row is gone and it ends here with an empty result.
    if (code->rowCount() == 0 || !SecretToken::sameDigest(std::string(code->text(0, 0)), digest))
        return MaybeAccount{};
    const std::int64_t accountId = numberAt(*code, 0, 1);
    auto set = passwordHash ? connection.run("UPDATE accounts SET password_hash = $1 WHERE id = $2", *passwordHash,
                                             accountId)
                            : connection.run("UPDATE accounts SET email_verified = 1 WHERE id = $1", accountId);
    if (!set)
        return set.error();
    // Whoever knew the old password may hold a session; the new one ends them.
    if (passwordHash)
        if (auto ended = connection.run("DELETE FROM account_sessions WHERE account_id = $1", accountId); !ended)
            return ended.error();
    // Removes all the account's codes of this kind, not just the one used: after two reset mails,
    // using either link ends the other. Codes of the other kind stay.
    if (auto dropped =
            connection.run("DELETE FROM account_mail_codes WHERE account_id = $1 AND kind = $2", accountId, kind);
        !dropped)
        return dropped.error();
    // Read after the changes and on the same connection, so the record already shows the new hash
    // or the verified flag.
    auto account = connection.run(selectAccount("id = $1"), accountId);
    if (!account)
        return account.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return accountOf(*account);
}

platform::Result<AccountStore::MaybeAccount> PostgresAccountStore::useVerifyCode(const std::string& digest,
                                                                                 std::int64_t now)
{
    return useCode(MailCodeRecord::verifyKind, digest, now, nullptr);
}

platform::Result<AccountStore::MaybeAccount> PostgresAccountStore::useResetCode(const std::string& digest,
                                                                                std::int64_t now,
                                                                                const std::string& passwordHash)
{
    // Passing the address of the hash is what makes this a reset; useVerifyCode() passes null.
    return useCode(MailCodeRecord::resetKind, digest, now, &passwordHash);
}

// Two separate statements without a transaction: if the second fails, the sessions already deleted
// stay deleted, and a later call picks up the codes. The <= here is the counterpart of the > in
// the lookups, so a row goes only once those no longer accept it.
platform::Status PostgresAccountStore::deleteExpired(std::int64_t now)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // Goes by the refresh token's end, because a session whose ID token has expired can still be
    // renewed.
    if (auto sessions = lease->connection().run("DELETE FROM account_sessions WHERE refresh_expires_at <= $1", now);
        !sessions)
        return sessions.error();
    if (auto codes = lease->connection().run("DELETE FROM account_mail_codes WHERE expires_at <= $1", now); !codes)
        return codes.error();
    return {};
}

} // namespace server::accounts
