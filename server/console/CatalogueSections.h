#pragma once
// The catalogue's records other than recipes, read and written for the
// console: recipe categories, shopping sections, ingredients, cooking times
// and content pages, and the picture paths of recipes and categories.
// One object works on one connection, inside whatever transaction its
// caller holds, so a change, its version and its audit entry commit
// together. Back-ends: SqliteCatalogueSections, PostgresCatalogueSections.
//
// The catalogue's change-log triggers see every write, so the kept answers
// and their ETags follow at the next catalogue check.

#include "server/console/ContentPageRecord.h"
#include "server/console/CookingTimeRecord.h"
#include "server/console/IngredientRecord.h"
#include "server/console/RecipeCategoryRecord.h"
#include "server/console/ShoppingCategoryRecord.h"

#include "platform/base/Result.h"

#include <string>
#include <vector>

namespace server::console {

class CatalogueSections {
public:
    virtual ~CatalogueSections() = default;

    // In the order the app shows them.
    virtual platform::Result<std::vector<RecipeCategoryRecord>> recipeCategories() = 0;
    virtual platform::Result<std::vector<ShoppingCategoryRecord>> shoppingCategories() = 0;
    virtual platform::Result<std::vector<IngredientRecord>> ingredients() = 0;
    virtual platform::Result<std::vector<CookingTimeRecord>> cookingTimes() = 0;
    virtual platform::Result<std::vector<ContentPageRecord>> contentPages() = 0;

    // Adds the record after the others; answers its new id.
    virtual platform::Result<int> add(const RecipeCategoryRecord& record) = 0;
    virtual platform::Result<int> add(const ShoppingCategoryRecord& record) = 0;
    virtual platform::Result<int> add(const IngredientRecord& record) = 0;
    virtual platform::Result<int> add(const CookingTimeRecord& record) = 0;

    // Writes the editable fields of the record with the record's id (its
    // place in the order and its picture stay); false when there is none.
    virtual platform::Result<bool> update(const RecipeCategoryRecord& record) = 0;
    virtual platform::Result<bool> update(const ShoppingCategoryRecord& record) = 0;
    virtual platform::Result<bool> update(const IngredientRecord& record) = 0;
    virtual platform::Result<bool> update(const CookingTimeRecord& record) = 0;
    // A page's rows replace the ones it had, in the order given.
    virtual platform::Status replace(const ContentPageRecord& page) = 0;

    // False when there was none. Callers check first that nothing uses it.
    virtual platform::Result<bool> removeRecipeCategory(int id) = 0;
    virtual platform::Result<bool> removeShoppingCategory(int id) = 0;
    virtual platform::Result<bool> removeIngredient(int id) = 0;
    virtual platform::Result<bool> removeCookingTime(int id) = 0;
    virtual platform::Result<bool> removeContentPage(const std::string& page) = 0;

    // The ids in their new order; every id of the table, each once.
    virtual platform::Status orderRecipeCategories(const std::vector<int>& ids) = 0;
    virtual platform::Status orderShoppingCategories(const std::vector<int>& ids) = 0;
    virtual platform::Status orderCookingTimes(const std::vector<int>& ids) = 0;

    // Picture paths as the catalogue keeps them ("/media/...").
    virtual platform::Result<bool> setCategoryImage(int id, const std::string& image) = 0;
    virtual platform::Result<bool> setRecipePictures(int id, const std::string& image, const std::string& thumbnail) = 0;
};

} // namespace server::console
