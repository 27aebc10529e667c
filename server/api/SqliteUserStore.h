/*
 * Implements the user store on top of a connection pool, keeping no data of its own: each call
 * leases a connection for its own duration, so two calls in a row may run on different
 * connections.
 */
#pragma once
// Users, surveys and usage counts in the server's SQLite file.

#include "server/ConnectionPool.h"
#include "server/api/UserStore.h"

namespace server {

class SqliteUserStore : public UserStore {
public:
    // Keeps a reference only, so the pool must outlive this store.
    explicit SqliteUserStore(ConnectionPool& pool) : m_pool(pool) {}

    platform::Status saveUser(const User& user) override;
    platform::Result<std::optional<User>> findUser(const std::string& userid) override;
    platform::Result<bool> deleteUser(const std::string& userid) override;
    platform::Result<std::optional<std::string>> markVerified(const std::string& userid, const std::string& date) override;
    platform::Result<std::optional<brazzly::surveyMap>> findSurvey(const std::string& userid) override;
    platform::Status saveSurvey(const brazzly::surveyMap& survey) override;
    platform::Result<bool> countIngredientAdded(int item) override;
    platform::Status countStoreVisit(const std::string& when) override;
    platform::Result<int> ingredientAddedCount(int item) override;
    platform::Result<int> storeVisitCount() override;

private:
    ConnectionPool& m_pool;
};

} // namespace server
