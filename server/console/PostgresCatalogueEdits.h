#pragma once
// The console's catalogue writes on the shared PostgreSQL database, each
// edit in one transaction; the catalogue track's triggers log every row
// and notify every instance, so all of them make their answers again.

#include "platform/postgres/PostgresPool.h"
#include "server/console/CatalogueEdits.h"

namespace server::console {

class PostgresCatalogueEdits : public CatalogueEdits {
public:
    explicit PostgresCatalogueEdits(platform::PostgresPool& pool) : m_pool(pool) {}

    platform::Result<std::vector<RecipeSummary>> recipes() override;
    platform::Result<std::optional<RecipeRecord>> recipe(int id) override;
    platform::Result<std::optional<int>> recipeNamed(const std::string& name) override;
    platform::Result<int> createRecipe(const RecipeRecord& recipe) override;
    platform::Status updateRecipe(const RecipeRecord& recipe) override;
    platform::Result<bool> deleteRecipe(int id) override;
    platform::Result<std::vector<int>> categoryOrder(int categoryId) override;
    platform::Status setCategoryOrder(int categoryId, const std::vector<int>& recipes) override;
    platform::Result<std::vector<IngredientRecord>> ingredients() override;
    platform::Result<int> createIngredient(const IngredientRecord& ingredient) override;
    platform::Result<std::vector<ListChoice>> shoppingCategories() override;
    platform::Result<std::vector<ListChoice>> recipeCategories() override;

private:
    platform::PostgresPool& m_pool;
};

} // namespace server::console
