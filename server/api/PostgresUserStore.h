#pragma once
// Users, surveys and usage counts in a shared PostgreSQL database. Several
// instances write at once, so every write is one statement: upserts and
// counts that add in the database, never a read and a write.

#include "platform/postgres/PostgresPool.h"
#include "server/api/UserStore.h"

namespace server {

class PostgresUserStore : public UserStore {
public:
    // Each usage count is spread over `countShards` rows, so writes of one
    // popular ingredient from many connections do not queue on one row lock.
    PostgresUserStore(platform::PostgresPool& pool, int countShards) : m_pool(pool), m_countShards(countShards) {}

    platform::Status saveUser(const User& user) override;
    platform::Result<std::optional<User>> findUser(const std::string& userid) override;
    platform::Result<bool> deleteUser(const std::string& userid) override;
    platform::Result<std::optional<std::string>> markVerified(const std::string& userid, const std::string& date) override;
    platform::Result<std::optional<brazzly::surveyMap>> findSurvey(const std::string& userid) override;
    platform::Status saveSurvey(const brazzly::surveyMap& survey, const std::string& when) override;
    platform::Result<bool> countIngredientAdded(int item, const std::string& when) override;
    platform::Status countStoreVisit(const std::string& when) override;
    platform::Result<int> ingredientAddedCount(int item) override;
    platform::Result<int> storeVisitCount() override;
    platform::Result<std::vector<DayCount>> ingredientAddedByDay(const std::string& first,
                                                                 const std::string& last) override;
    platform::Result<std::vector<DayCount>> storeVisitsByDay(const std::string& first,
                                                             const std::string& last) override;
    platform::Result<std::vector<DatedSurvey>> surveys(const std::string& first, const std::string& last) override;

private:
    platform::PostgresPool& m_pool;
    int m_countShards;
};

} // namespace server
