#pragma once
// The recipe catalogue: loaded once from a Catalogue into an empty
// database, then read by the request handlers. SqliteCatalogueStore keeps
// it in the server's SQLite file, PostgresCatalogueStore in a shared
// PostgreSQL database. Every value that comes from a request travels as a
// bound parameter.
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

    // One row of the change log the triggers write: the table and, where
    // the row could say, the recipe and category it belonged to.
    struct LoggedChange {
        std::int64_t version = 0;
        std::string what;
        std::optional<int> recipe;
        std::optional<int> category;
    };

    // Recipes, categories or cooking times to read; none: all of them.
    using Only = std::optional<std::vector<int>>;

    virtual ~CatalogueStore() = default;

    // "12 hrs 30 mins" and the like, for the text forms of the times.
    static std::string durationText(int minutes);

    virtual platform::Result<std::vector<brazzly::categoriesMap>> shoppingCategories() = 0;
    // The shopping category id of each item id, in order; 0 for text that
    // is not an id, an unknown item, or an item without a category.
    virtual platform::Result<std::vector<int>> itemCategories(const std::vector<std::string>& items) = 0;
    virtual platform::Result<std::vector<brazzly::recipecategoriesMap>> recipeCategories() = 0;
    // List entries leave "combolist" empty; only search results describe a match.
    virtual platform::Result<std::vector<brazzly::recipeMap>> recipesOfCategory(int categoryId) = 0;
    virtual platform::Result<std::vector<brazzly::cookingTimeMap>> cookingTimes() = 0;
    virtual platform::Result<std::vector<brazzly::recipeMap>> recipesOfCookingTime(int cookingTimeId) = 0;
    // A found recipe always has its "items" and "recipelinks" lists, empty or not.
    virtual platform::Result<std::optional<brazzly::recipeDetailsRows>> recipeNamed(const std::string& name) = 0;
    virtual platform::Result<std::optional<std::string>> recipeName(int id) = 0;
    virtual platform::Result<std::optional<Thumbnail>> thumbnailOf(const std::string& name) = 0;
    virtual platform::Result<std::vector<brazzly::contentRow>> contentOf(const std::string& page) = 0;
    virtual platform::Result<std::vector<PictureMaker::Order>> pictures() = 0;
    // Every recipe's name, hidden ones too, and every content page.
    virtual platform::Result<std::vector<std::string>> recipeNames() = 0;
    virtual platform::Result<std::vector<std::string>> contentPages() = 0;
    // A number that changes whenever any catalogue table does.
    virtual platform::Result<std::int64_t> version() = 0;
    // `known` below 0 asks for everything.
    virtual platform::Result<Changes> changesSince(std::int64_t known) = 0;
    // Drops the change log up to a version whose answers are made.
    virtual platform::Status forgetChangesUpTo(std::int64_t version) = 0;

    // The same records as the one-at-a-time reads above, for many at once
    // in a few queries, so making every answer costs time linear in the
    // catalogue.
    // Recipe details, with their lines and links, by recipe id.
    virtual platform::Result<std::vector<brazzly::recipeDetailsRows>> recipeDetails(const Only& recipes) = 0;
    // The lists of those recipe categories, one after another in category
    // id order, each in its own order; cat_id tells them apart. Entries
    // carry only their numbers (id, cat_id, recorder, hidden): a recipe's
    // texts are the same in every list, read once with listEntries().
    virtual platform::Result<std::vector<brazzly::recipeMap>> categoryLists(const Only& categories) = 0;
    // The same for cooking times; cat_id is the cooking time's id.
    virtual platform::Result<std::vector<brazzly::recipeMap>> cookingTimeLists(const Only& cookingTimes) = 0;
    // The id, name and picture paths of those recipes, for list entries.
    virtual platform::Result<std::vector<brazzly::recipeMap>> listEntries(const std::vector<int>& recipes) = 0;
    // The recipe categories that hold any of the recipes.
    virtual platform::Result<std::vector<int>> categoriesOf(const std::vector<int>& recipes) = 0;
    // The cooking times whose lists hold any of the recipes.
    virtual platform::Result<std::vector<int>> cookingTimesOf(const std::vector<int>& recipes) = 0;
    // Recipes shown in at least one category, with their ingredient names.
    virtual platform::Result<std::vector<Searchable>> searchables(const Only& recipes) = 0;

protected:
    // What the log between `known` and `current` says changed; the log
    // must hold every version in between, in order, or everything did.
    static Changes changesFrom(std::int64_t known, std::int64_t current, const std::vector<LoggedChange>& log);
};

} // namespace server
