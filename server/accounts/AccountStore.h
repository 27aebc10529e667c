#pragma once
// The service's SQLite file: accounts, sessions and the codes of mailed
// links. One connection behind one lock: every statement here takes
// microseconds, and the slow work (password hashing) happens before a call,
// never inside one. Operations that must not interleave (using a link's
// code, creating an account) each run in one transaction.
//
// Every value is bound; no SQL text is built from input. The file (and the
// journal files SQLite makes beside it) can be read by the owner only.

#include "platform/base/Result.h"
#include "platform/sqlite/RecordStore.h"
#include "server/accounts/AccountRecord.h"
#include "server/accounts/MailCodeRecord.h"
#include "server/accounts/SessionRecord.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace server::accounts {

class AccountStore {
public:
    static platform::Result<std::unique_ptr<AccountStore>> open(const std::string& path);

    explicit AccountStore(platform::RecordStore store) : m_store(std::move(store)) {}

    using MaybeAccount = std::optional<AccountRecord>;
    using MaybeSession = std::optional<SessionRecord>;

    platform::Result<MaybeAccount> accountByEmail(std::string_view email);
    platform::Result<MaybeAccount> accountById(std::int64_t id);
    // Nothing when the address is taken already.
    platform::Result<MaybeAccount> createAccount(const std::string& email, const std::string& passwordHash,
                                                 std::int64_t now);
    platform::Status setPasswordHash(std::int64_t accountId, const std::string& passwordHash);
    platform::Status setDisplayName(std::int64_t accountId, const std::string& displayName);
    // Removes the account with its sessions and codes.
    platform::Status deleteAccount(std::int64_t accountId);

    platform::Status addSession(const SessionRecord& session);
    // Only sessions whose token has not expired at `now`.
    platform::Result<MaybeSession> sessionByIdToken(const std::string& digest, std::int64_t now);
    platform::Result<MaybeSession> sessionByRefreshToken(const std::string& digest, std::int64_t now);
    // New tokens for a session (re-authentication).
    platform::Status updateSession(const SessionRecord& session);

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
    platform::Result<MaybeSession> renewByRefreshToken(const std::string& digest, std::int64_t now,
                                                       std::int64_t grace, const NewTokens& tokens);

    // Ends the session a token names (an ID token even when expired; a
    // refresh token, or the one before it within its grace time); gives the
    // account it belonged to, or nothing when no session matched.
    platform::Result<std::optional<std::int64_t>> endSessionOfIdToken(const std::string& digest);
    platform::Result<std::optional<std::int64_t>> endSessionOfRefreshToken(const std::string& digest,
                                                                           std::int64_t now);

    platform::Status addMailCode(const MailCodeRecord& code);
    // The account a live code of this kind belongs to, leaving the code.
    platform::Result<MaybeAccount> accountForMailCode(std::string_view kind, const std::string& digest,
                                                      std::int64_t now);
    // Marks the address verified and drops every verification code of the
    // account; gives the account, or nothing for an unknown or old code.
    platform::Result<MaybeAccount> useVerifyCode(const std::string& digest, std::int64_t now);
    // Sets the password, ends every session and drops every reset code of
    // the account; nothing for an unknown or old code.
    platform::Result<MaybeAccount> useResetCode(const std::string& digest, std::int64_t now,
                                                const std::string& passwordHash);

    // Drops sessions and codes that can no longer be used.
    platform::Status deleteExpired(std::int64_t now);

private:
    platform::Result<MaybeAccount> accountWhere(std::string_view sql, const platform::SqliteValue& value);
    platform::Result<MaybeSession> sessionWhere(std::string_view sql, const std::string& digest, std::int64_t now,
                                                bool refresh);
    platform::Status upgradeSchema();
    template <class... Values>
    platform::Result<std::optional<std::int64_t>> endSessionWhere(std::string_view sql, const Values&... values);
    platform::Result<std::optional<MailCodeRecord>> liveCode(std::string_view kind, const std::string& digest,
                                                             std::int64_t now);

    std::mutex m_mutex;
    platform::RecordStore m_store;
};

} // namespace server::accounts
