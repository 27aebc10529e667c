#pragma once
// The limits' counts in the PostgreSQL database every instance shares
// (account_limit_events, account_limit_marks). A decision is one
// transaction that first takes a transaction-level advisory lock for each
// key it names, in one order, so decisions on one key from any instance
// are served one after the other while others go on at once.

#include "platform/postgres/PostgresPool.h"
#include "server/accounts/LimitStore.h"

namespace server::accounts {

class PostgresLimitStore : public LimitStore {
public:
    explicit PostgresLimitStore(platform::PostgresPool& pool) : m_pool(pool) {}

    platform::Status transact(const std::vector<std::string>& lockKeys, const Work& work) override;

private:
    platform::PostgresPool& m_pool;
};

} // namespace server::accounts
