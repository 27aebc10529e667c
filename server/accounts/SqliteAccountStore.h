#pragma once
// The account store in the service's SQLite file (accounts.sqlite):
// accounts, sessions and the codes of mailed links. One connection behind
// one lock: every statement here takes microseconds, and the slow work
// (password hashing) happens before a call, never inside one. Operations that must not interleave (using a link's
// code, creating an account) each run in one transaction.
//
// Every value is bound; no SQL text is built from input. The file (and the
// journal files SQLite makes beside it) can be read by the owner only.

#include "platform/base/Result.h"
#include "platform/sqlite/RecordStore.h"
#include "server/accounts/AccountStore.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace server::accounts {

class SqliteAccountStore : public AccountStore {
public:
    static platform::Result<std::unique_ptr<SqliteAccountStore>> open(const std::string& path);

    explicit SqliteAccountStore(platform::RecordStore store) : m_store(std::move(store)) {}

    platform::Result<MaybeAccount> accountByEmail(std::string_view email) override;
    platform::Result<MaybeAccount> accountById(std::int64_t id) override;
    platform::Result<MaybeAccount> createAccount(const std::string& email, const std::string& passwordHash,
                                                 std::int64_t now) override;
    platform::Status setPasswordHash(std::int64_t accountId, const std::string& passwordHash) override;
    platform::Status setDisplayName(std::int64_t accountId, const std::string& displayName) override;
    platform::Status deleteAccount(std::int64_t accountId) override;
    platform::Status addSession(const SessionRecord& session) override;
    platform::Result<MaybeSession> sessionByIdToken(const std::string& digest, std::int64_t now) override;
    platform::Result<MaybeSession> sessionByRefreshToken(const std::string& digest, std::int64_t now) override;
    platform::Status updateSession(const SessionRecord& session) override;
    platform::Result<MaybeSession> renewByRefreshToken(const std::string& digest, std::int64_t now,
                                                       std::int64_t grace, const NewTokens& tokens) override;
    platform::Result<std::optional<std::int64_t>> endSessionOfIdToken(const std::string& digest) override;
    platform::Result<std::optional<std::int64_t>> endSessionOfRefreshToken(const std::string& digest,
                                                                           std::int64_t now) override;
    platform::Status addMailCode(const MailCodeRecord& code) override;
    platform::Result<MaybeAccount> accountForMailCode(std::string_view kind, const std::string& digest,
                                                      std::int64_t now) override;
    platform::Result<MaybeAccount> useVerifyCode(const std::string& digest, std::int64_t now) override;
    platform::Result<MaybeAccount> useResetCode(const std::string& digest, std::int64_t now,
                                                const std::string& passwordHash) override;
    platform::Status deleteExpired(std::int64_t now) override;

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
