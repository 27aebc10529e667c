#pragma once
// The console's writes into the catalogue (and the reads it edits from).
// Back-ends: SqliteCatalogueEdits (the server's database file) and, on the
// shared database, a PostgreSQL one. The catalogue's change log records
// every write, so the kept answers of what changed are made again and
// phones see the change at their next request.

#include "platform/base/Result.h"
#include "server/console/IngredientRecord.h"
#include "server/console/ListChoice.h"
#include "server/console/RecipeRecord.h"
#include "server/console/RecipeSummary.h"

#include <optional>
#include <vector>

namespace server::console {

class CatalogueEdits {
public:
    virtual ~CatalogueEdits() = default;

    virtual platform::Result<std::vector<RecipeSummary>> recipes() = 0;
    virtual platform::Result<std::optional<RecipeRecord>> recipe(int id) = 0;
    // The id of another recipe of that name, if any.
    virtual platform::Result<std::optional<int>> recipeNamed(const std::string& name) = 0;
    // Gives the new recipe's id; new category entries go last.
    virtual platform::Result<int> createRecipe(const RecipeRecord& recipe) = 0;
    virtual platform::Status updateRecipe(const RecipeRecord& recipe) = 0;
    // Also drops other recipes' links to it by name; false when unknown.
    virtual platform::Result<bool> deleteRecipe(int id) = 0;

    // A category's recipes in their list order.
    virtual platform::Result<std::vector<int>> categoryOrder(int categoryId) = 0;
    // The same recipes in a new order (ids not in the list are refused).
    virtual platform::Status setCategoryOrder(int categoryId, const std::vector<int>& recipes) = 0;

    virtual platform::Result<std::vector<IngredientRecord>> ingredients() = 0;
    virtual platform::Result<int> createIngredient(const IngredientRecord& ingredient) = 0;
    virtual platform::Result<std::vector<ListChoice>> shoppingCategories() = 0;
    virtual platform::Result<std::vector<ListChoice>> recipeCategories() = 0;
};

} // namespace server::console
