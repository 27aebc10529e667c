/*
 * Declares the CatalogueStore whose reads draw connections from a pool it borrows. Each override
 * answers with a platform::Result, or a platform::Status where there is no value to give, so a
 * storage error reaches the caller apart from an empty answer. The import step is static and works
 * on the RecordStore handed to it, so it needs neither an instance nor the pool.
 */
#pragma once
// The catalogue in the server's SQLite file (ServerSchema's tables),
// read through the server's connection pool.

#include "platform/sqlite/RecordStore.h"
#include "server/Catalogue.h"
#include "server/CatalogueStore.h"
#include "server/ConnectionPool.h"

namespace server {

class SqliteCatalogueStore : public CatalogueStore {
public:
    // Explicit, so a ConnectionPool is never turned into a store by an implicit conversion.
    explicit SqliteCatalogueStore(ConnectionPool& pool) : m_pool(pool) {}

    // Writes the whole catalogue into an empty schema, inside the caller's
    // transaction.
    static platform::Status import(platform::RecordStore& store, const Catalogue& catalogue);

    platform::Result<std::vector<brazzly::categoriesMap>> shoppingCategories() override;
    platform::Result<std::vector<int>> itemCategories(const std::vector<std::string>& items) override;
    platform::Result<std::vector<brazzly::recipecategoriesMap>> recipeCategories() override;
    platform::Result<std::vector<brazzly::recipeMap>> recipesOfCategory(int categoryId) override;
    platform::Result<std::vector<brazzly::cookingTimeMap>> cookingTimes() override;
    platform::Result<std::vector<brazzly::recipeMap>> recipesOfCookingTime(int cookingTimeId) override;
    // Three outcomes are possible: an error, a success with an empty optional, and a success with
    // the rows. Test the Result before looking into the optional; the other optional lookups below
    // nest the same way.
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
    // Borrowed, not owned: the pool must outlive this store. Being a reference, it also leaves the
    // class without copy assignment.
    ConnectionPool& m_pool;
};

} // namespace server
