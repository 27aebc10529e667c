#pragma once
// Where the service keeps accounts, sessions and the codes of mailed links:
// SqliteAccountStore (accounts.sqlite in the data folder) or
// PostgresAccountStore (a database shared by every instance). Tokens and
// codes are stored as digests only. Operations that must not interleave
// (using a link's code, creating an account, renewing a session) each run
// in one transaction, so they hold across instances too. Nothing is kept
// in memory between calls: a session ended through one instance is ended
// for every other at once.
//
// Every value is bound; no SQL text is built from input. A database that
// is away gives an error whose `unavailable` flag is set.

#include "platform/base/Result.h"
#include "server/accounts/AccountRecord.h"
#include "server/accounts/MailCodeRecord.h"
#include "server/accounts/SessionRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server::accounts {

class AccountStore {
public:
    virtual ~AccountStore() = default;

    using MaybeAccount = std::optional<AccountRecord>;
    using MaybeSession = std::optional<SessionRecord>;

    virtual platform::Result<MaybeAccount> accountByEmail(std::string_view email) = 0;
    virtual platform::Result<MaybeAccount> accountById(std::int64_t id) = 0;
    // Nothing when the address is taken already.
    virtual platform::Result<MaybeAccount> createAccount(const std::string& email, const std::string& passwordHash,
                                                         std::int64_t now) = 0;
    virtual platform::Status setPasswordHash(std::int64_t accountId, const std::string& passwordHash) = 0;
    virtual platform::Status setDisplayName(std::int64_t accountId, const std::string& displayName) = 0;
    // Removes the account with its sessions and codes.
    virtual platform::Status deleteAccount(std::int64_t accountId) = 0;

    virtual platform::Status addSession(const SessionRecord& session) = 0;
    // Only sessions whose token has not expired at `now`.
    virtual platform::Result<MaybeSession> sessionByIdToken(const std::string& digest, std::int64_t now) = 0;
    virtual platform::Result<MaybeSession> sessionByRefreshToken(const std::string& digest, std::int64_t now) = 0;
    // New tokens for a session (re-authentication).
    virtual platform::Status updateSession(const SessionRecord& session) = 0;

    // The new tokens of a renewal.
    struct NewTokens {
        std::string idTokenDigest;
        std::int64_t idExpiresAt = 0;
        std::string refreshTokenDigest;
        std::int64_t refreshExpiresAt = 0;
    };
    // Renews the session of a refresh token in one step, so two renewals
    // with one token cannot both succeed. The session's current refresh
    // token is replaced and keeps working once more until now + grace; the
    // token before it, used within its grace time, is used up (and the
    // token it had been replaced with, which its holder never kept, stops
    // working). Gives the renewed session, or nothing for any other token.
    virtual platform::Result<MaybeSession> renewByRefreshToken(const std::string& digest, std::int64_t now,
                                                               std::int64_t grace, const NewTokens& tokens) = 0;

    // Ends the session a token names (an ID token even when expired; a
    // refresh token, or the one before it within its grace time); gives the
    // account it belonged to, or nothing when no session matched.
    virtual platform::Result<std::optional<std::int64_t>> endSessionOfIdToken(const std::string& digest) = 0;
    virtual platform::Result<std::optional<std::int64_t>> endSessionOfRefreshToken(const std::string& digest,
                                                                                   std::int64_t now) = 0;

    virtual platform::Status addMailCode(const MailCodeRecord& code) = 0;
    // The account a live code of this kind belongs to, leaving the code.
    virtual platform::Result<MaybeAccount> accountForMailCode(std::string_view kind, const std::string& digest,
                                                              std::int64_t now) = 0;
    // Marks the address verified and drops every verification code of the
    // account; gives the account, or nothing for an unknown or old code.
    virtual platform::Result<MaybeAccount> useVerifyCode(const std::string& digest, std::int64_t now) = 0;
    // Sets the password, ends every session and drops every reset code of
    // the account; nothing for an unknown or old code.
    virtual platform::Result<MaybeAccount> useResetCode(const std::string& digest, std::int64_t now,
                                                        const std::string& passwordHash) = 0;

    // Drops sessions and codes that can no longer be used.
    virtual platform::Status deleteExpired(std::int64_t now) = 0;
};

} // namespace server::accounts
