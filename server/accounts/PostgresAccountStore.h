#pragma once
// The account store in a PostgreSQL database shared by every instance of
// the service (tables of the `accounts` track: PostgresAccountSchema).
// Each call leases a connection from the pool for its statement or its
// transaction; rows that must not change underneath (a session being
// renewed, a code being used) are locked with FOR UPDATE, so two instances
// renewing one token or using one code are served one after the other.

#include "platform/postgres/PostgresPool.h"
#include "server/accounts/AccountStore.h"

namespace server::accounts {

class PostgresAccountStore : public AccountStore {
public:
    explicit PostgresAccountStore(platform::PostgresPool& pool) : m_pool(pool) {}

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
    template <class... Values>
    platform::Result<platform::PostgresRows> run(std::string_view sql, const Values&... values);
    platform::Result<MaybeAccount> useCode(const char* kind, const std::string& digest, std::int64_t now,
                                           const std::string* passwordHash);

    platform::PostgresPool& m_pool;
};

} // namespace server::accounts
