#pragma once
// The catalogue in a shared PostgreSQL database (PostgresCatalogueSchema's
// tables), read through the server's pool. The queries are those of the
// SQLite store in PostgreSQL's words; names sort by their bytes, as in
// SQLite, so both give the same answers.

#include "platform/postgres/PostgresConnection.h"
#include "platform/postgres/PostgresPool.h"
#include "server/Catalogue.h"
#include "server/CatalogueStore.h"

#include <chrono>

namespace server {

class PostgresCatalogueStore : public CatalogueStore {
public:
    // Change-log rows younger than `keepLog` stay for instances whose
    // answers are older than this one's.
    PostgresCatalogueStore(platform::PostgresPool& pool, std::chrono::seconds keepLog)
        : m_pool(pool), m_keepLog(keepLog)
    {
    }

    // Loads the catalogue into an empty database, once: under the
    // migrations' advisory lock, in one transaction with the mark that it
    // is loaded, so instances starting together load one catalogue and a
    // start cut short loads again. True when this call loaded it.
    static platform::Result<bool> loadOnce(platform::PostgresConnection& connection, const Catalogue& catalogue,
                                           std::int64_t lockKey);
    // Writes the whole catalogue into empty tables, inside the caller's
    // transaction, without logging it as a change.
    static platform::Status import(platform::PostgresConnection& connection, const Catalogue& catalogue);
    static platform::Result<bool> isLoaded(platform::PostgresConnection& connection);

    platform::Result<std::vector<brazzly::categoriesMap>> shoppingCategories() override;
    platform::Result<std::vector<int>> itemCategories(const std::vector<std::string>& items) override;
    platform::Result<std::vector<brazzly::recipecategoriesMap>> recipeCategories() override;
    platform::Result<std::vector<brazzly::recipeMap>> recipesOfCategory(int categoryId) override;
    platform::Result<std::vector<brazzly::cookingTimeMap>> cookingTimes() override;
    platform::Result<std::vector<brazzly::recipeMap>> recipesOfCookingTime(int cookingTimeId) override;
    platform::Result<std::optional<brazzly::recipeDetailsRows>> recipeNamed(const std::string& name) override;
    platform::Result<std::optional<std::string>> recipeName(int id) override;
    platform::Result<std::optional<Thumbnail>> thumbnailOf(const std::string& name) override;
    platform::Result<std::vector<brazzly::contentRow>> contentOf(const std::string& page) override;
    platform::Result<std::vector<PictureMaker::Order>> pictures() override;
    platform::Result<std::vector<std::string>> recipeNames() override;
    platform::Result<std::vector<std::string>> contentPages() override;
    platform::Result<std::int64_t> version() override;
    platform::Result<Changes> changesSince(std::int64_t known) override;
    platform::Status forgetChangesUpTo(std::int64_t version) override;
    platform::Result<std::vector<brazzly::recipeDetailsRows>> recipeDetails(const Only& recipes) override;
    platform::Result<std::vector<brazzly::recipeMap>> categoryLists(const Only& categories) override;
    platform::Result<std::vector<brazzly::recipeMap>> cookingTimeLists(const Only& cookingTimes) override;
    platform::Result<std::vector<brazzly::recipeMap>> listEntries(const std::vector<int>& recipes) override;
    platform::Result<std::vector<int>> categoriesOf(const std::vector<int>& recipes) override;
    platform::Result<std::vector<int>> cookingTimesOf(const std::vector<int>& recipes) override;
    platform::Result<std::vector<Searchable>> searchables(const Only& recipes) override;

private:
    platform::PostgresPool& m_pool;
    std::chrono::seconds m_keepLog;
};

} // namespace server
