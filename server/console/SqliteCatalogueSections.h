/*
 * Declares a CatalogueSections implementation that works on a RecordStore it is given, so the
 * caller decides which connection and which transaction the calls share. The public methods list,
 * add, change, remove and reorder the sections, and the private helpers carry the steps those have
 * in common. A Result<bool> tells whether a row matched, while a Status tells only whether the
 * statements ran.
 */
#pragma once
// CatalogueSections on the server's SQLite file, on one leased connection.

#include "server/console/CatalogueSections.h"

namespace platform {
// A reference needs no complete type, so only the cpp file includes RecordStore.h.
class RecordStore;
}

namespace server::console {

class SqliteCatalogueSections final : public CatalogueSections {
public:
    explicit SqliteCatalogueSections(platform::RecordStore& store) : m_store(store) {}

    platform::Result<std::vector<RecipeCategoryRecord>> recipeCategories() override;
    platform::Result<std::vector<ShoppingCategoryRecord>> shoppingCategories() override;
    platform::Result<std::vector<IngredientRecord>> ingredients() override;
    platform::Result<std::vector<CookingTimeRecord>> cookingTimes() override;
    platform::Result<std::vector<ContentPageRecord>> contentPages() override;

    // Each add returns the id it picked; an id already in the record is ignored.
    platform::Result<int> add(const RecipeCategoryRecord& record) override;
    platform::Result<int> add(const ShoppingCategoryRecord& record) override;
    platform::Result<int> add(const IngredientRecord& record) override;
    platform::Result<int> add(const CookingTimeRecord& record) override;

    platform::Result<bool> update(const RecipeCategoryRecord& record) override;
    platform::Result<bool> update(const ShoppingCategoryRecord& record) override;
    platform::Result<bool> update(const IngredientRecord& record) override;
    platform::Result<bool> update(const CookingTimeRecord& record) override;
    platform::Status replace(const ContentPageRecord& page) override;

    platform::Result<bool> removeRecipeCategory(int id) override;
    platform::Result<bool> removeShoppingCategory(int id) override;
    platform::Result<bool> removeIngredient(int id) override;
    platform::Result<bool> removeCookingTime(int id) override;
    platform::Result<bool> removeContentPage(const std::string& page) override;

    platform::Status orderRecipeCategories(const std::vector<int>& ids) override;
    platform::Status orderShoppingCategories(const std::vector<int>& ids) override;
    platform::Status orderCookingTimes(const std::vector<int>& ids) override;

    platform::Result<bool> setCategoryImage(int id, const std::string& image) override;
    platform::Result<bool> setRecipePictures(int id, const std::string& image, const std::string& thumbnail) override;

private:
    platform::Result<bool> changed(platform::Status status);
    platform::Result<int> nextId(const char* table);
    // Both table and column go into the SQL text as they are, so they must be fixed names and not
    // outside input.
    platform::Status order(const char* table, const char* column, int first, const std::vector<int>& ids);

    // Not owned: the store must outlive this object.
    platform::RecordStore& m_store;
};

} // namespace server::console
