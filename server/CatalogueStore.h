#pragma once
// The recipe catalogue in SQLite: loaded once from a Catalogue at first
// start, then read by the request handlers. Every value that comes from a
// request travels as a bound parameter.
//
// Rows come out as the app's own answer records, so the answers are the
// records the app reads. Picture addresses are kept as paths below the
// server ("/media/..."); the answers put the public address in front, so
// the same database works behind any host name.

#include "api/categoriesMap.h"
#include "api/contentRow.h"
#include "api/cookingTimeMap.h"
#include "api/recipeDetailsRows.h"
#include "api/recipeMap.h"
#include "api/recipecategoriesMap.h"
#include "platform/base/Result.h"
#include "platform/sqlite/RecordStore.h"
#include "server/Catalogue.h"
#include "server/ConnectionPool.h"
#include "server/media/PictureMaker.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server {

class CatalogueStore {
public:
    struct Thumbnail {
        int id = 0;
        std::string thumbnail;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("id", id);
            v("thumbnail", thumbnail);
        }
    };

    // What the search needs of a recipe that readers can see.
    struct Searchable {
        int id = 0;
        std::string name;
        std::string image;
        std::string thumbnail;
        int cat_id = 0;
        std::vector<std::string> ingredientNames;
    };

    // What changed in the catalogue after a version the caller holds,
    // read from the change log the triggers write.
    struct Changes {
        std::int64_t version = 0;
        // The log cannot say (a table whose rows touch many answers, a
        // key that changed, a gap in the log): every answer is made again.
        bool everything = false;
        std::vector<int> recipes;
        std::vector<int> categories;
    };

    // Recipes, categories or cooking times to read; none: all of them.
    using Only = std::optional<std::vector<int>>;

    explicit CatalogueStore(ConnectionPool& pool) : m_pool(pool) {}

    // Writes the whole catalogue into an empty schema, inside the caller's
    // transaction.
    static platform::Status import(platform::RecordStore& store, const Catalogue& catalogue);
    // "12 hrs 30 mins" and the like, for the text forms of the times.
    static std::string durationText(int minutes);

    platform::Result<std::vector<brazzly::categoriesMap>> shoppingCategories();
    // The shopping category id of each item id, in order; 0 for text that
    // is not an id, an unknown item, or an item without a category.
    platform::Result<std::vector<int>> itemCategories(const std::vector<std::string>& items);
    platform::Result<std::vector<brazzly::recipecategoriesMap>> recipeCategories();
    // List entries leave "combolist" empty; only search results describe a match.
    platform::Result<std::vector<brazzly::recipeMap>> recipesOfCategory(int categoryId);
    platform::Result<std::vector<brazzly::cookingTimeMap>> cookingTimes();
    platform::Result<std::vector<brazzly::recipeMap>> recipesOfCookingTime(int cookingTimeId);
    // A found recipe always has its "items" and "recipelinks" lists, empty or not.
    platform::Result<std::optional<brazzly::recipeDetailsRows>> recipeNamed(const std::string& name);
    platform::Result<std::optional<std::string>> recipeName(int id);
    platform::Result<std::optional<Thumbnail>> thumbnailOf(const std::string& name);
    platform::Result<std::vector<brazzly::contentRow>> contentOf(const std::string& page);
    platform::Result<std::vector<PictureMaker::Order>> pictures();
    // Every recipe's name, hidden ones too, and every content page.
    platform::Result<std::vector<std::string>> recipeNames();
    platform::Result<std::vector<std::string>> contentPages();
    // A number that changes whenever any catalogue table does.
    platform::Result<std::int64_t> version();
    // `known` below 0 asks for everything.
    platform::Result<Changes> changesSince(std::int64_t known);
    // Drops the change log up to a version whose answers are made.
    platform::Status forgetChangesUpTo(std::int64_t version);

    // The same records as the one-at-a-time reads above, for many at once
    // in a few queries, so making every answer costs time linear in the
    // catalogue.
    // Recipe details, with their lines and links, by recipe id.
    platform::Result<std::vector<brazzly::recipeDetailsRows>> recipeDetails(const Only& recipes);
    // The lists of those recipe categories, one after another in category
    // id order, each in its own order; cat_id tells them apart. Entries
    // carry only their numbers (id, cat_id, recorder, hidden): a recipe's
    // texts are the same in every list, read once with listEntries().
    platform::Result<std::vector<brazzly::recipeMap>> categoryLists(const Only& categories);
    // The same for cooking times; cat_id is the cooking time's id.
    platform::Result<std::vector<brazzly::recipeMap>> cookingTimeLists(const Only& cookingTimes);
    // The id, name and picture paths of those recipes, for list entries.
    platform::Result<std::vector<brazzly::recipeMap>> listEntries(const std::vector<int>& recipes);
    // The recipe categories that hold any of the recipes.
    platform::Result<std::vector<int>> categoriesOf(const std::vector<int>& recipes);
    // The cooking times whose lists hold any of the recipes.
    platform::Result<std::vector<int>> cookingTimesOf(const std::vector<int>& recipes);
    // Recipes shown in at least one category, with their ingredient names.
    platform::Result<std::vector<Searchable>> searchables(const Only& recipes = std::nullopt);

private:
    ConnectionPool& m_pool;
};

} // namespace server
