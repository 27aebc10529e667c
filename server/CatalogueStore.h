#pragma once
// The recipe catalogue in SQLite: loaded once from a Catalogue at first
// start, then read by the request handlers. Every value that comes from a
// request travels as a bound parameter.
//
// Picture addresses are kept as paths below the server ("/media/..."); the
// answers put the public address in front, so the same database works
// behind any host name.

#include "platform/base/Result.h"
#include "platform/sqlite/RecordStore.h"
#include "server/Catalogue.h"
#include "server/ConnectionPool.h"
#include "server/PictureMaker.h"

#include <optional>
#include <string>
#include <vector>

namespace server {

class CatalogueStore {
public:
    struct ShoppingCategory {
        int id = 0;
        std::string category;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("id", id);
            v("category", category);
        }
    };

    struct RecipeCategory {
        int id = 0;
        std::string category;
        std::string image;
        int catorder = 0;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("id", id);
            v("category", category);
            v("image", image);
            v("catorder", catorder);
        }
    };

    // One entry of a recipe list.
    struct ListedRecipe {
        int id = 0;
        std::string name;
        std::string image;
        std::string thumbnail;
        int cat_id = 0;
        int recorder = 0;
        int hidden = 0;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("id", id);
            v("name", name);
            v("image", image);
            v("thumbnail", thumbnail);
            v("cat_id", cat_id);
            v("recorder", recorder);
            v("hidden", hidden);
        }
    };

    struct CookingTime {
        int id = 0;
        std::string title;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("id", id);
            v("title", title);
        }
    };

    struct Line {
        std::string heading;
        int item = 0;
        double value = 0;
        std::string valueDisplay;
        std::string type;
        std::string ignore;
        std::string optional;
        std::string name;
        std::string plural;
        int ingorder = 0;
        std::string showname;
        std::string showplural;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("heading", heading);
            v("item", item);
            v("value", value);
            v("valueDisplay", valueDisplay);
            v("type", type);
            v("ignore", ignore);
            v("optional", optional);
            v("name", name);
            v("plural", plural);
            v("ingorder", ingorder);
            v("showname", showname);
            v("showplural", showplural);
        }
    };

    struct RecipeDetails {
        int id = 0;
        std::string name;
        std::string synopsis;
        std::string image;
        std::string thumbnail;
        std::string video;
        std::string blogurl;
        std::string preptime;
        int prep_time = 0;
        std::string cooktime;
        int cook_time = 0;
        std::string totaltime;
        int total_time = 0;
        std::string serves;
        std::string desc;
        std::vector<Line> items;
        std::vector<std::string> recipelinks;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("id", id);
            v("name", name);
            v("synopsis", synopsis);
            v("image", image);
            v("thumbnail", thumbnail);
            v("video", video);
            v("blogurl", blogurl);
            v("preptime", preptime);
            v("prep_time", prep_time);
            v("cooktime", cooktime);
            v("cook_time", cook_time);
            v("totaltime", totaltime);
            v("total_time", total_time);
            v("serves", serves);
            v("desc", desc);
        }
    };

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

    struct ContentRow {
        int id = 0;
        std::string page;
        std::string tag;
        std::string content;
        int contorder = 0;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("id", id);
            v("page", page);
            v("tag", tag);
            v("content", content);
            v("contorder", contorder);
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

    explicit CatalogueStore(ConnectionPool& pool) : m_pool(pool) {}

    // Writes the whole catalogue into an empty schema, inside the caller's
    // transaction.
    static platform::Status import(platform::RecordStore& store, const Catalogue& catalogue);
    // "12 hrs 30 mins" and the like, for the text forms of the times.
    static std::string durationText(int minutes);

    platform::Result<std::vector<ShoppingCategory>> shoppingCategories();
    // The shopping category id of each item id, in order; 0 for text that
    // is not an id, an unknown item, or an item without a category.
    platform::Result<std::vector<int>> itemCategories(const std::vector<std::string>& items);
    platform::Result<std::vector<RecipeCategory>> recipeCategories();
    platform::Result<std::vector<ListedRecipe>> recipesOfCategory(int categoryId);
    platform::Result<std::vector<CookingTime>> cookingTimes();
    platform::Result<std::vector<ListedRecipe>> recipesOfCookingTime(int cookingTimeId);
    platform::Result<std::optional<RecipeDetails>> recipeNamed(const std::string& name);
    platform::Result<std::optional<std::string>> recipeName(int id);
    platform::Result<std::optional<Thumbnail>> thumbnailOf(const std::string& name);
    platform::Result<std::vector<ContentRow>> contentOf(const std::string& page);
    platform::Result<std::vector<PictureMaker::Order>> pictures();
    // Recipes shown in at least one category, with their ingredient names.
    platform::Result<std::vector<Searchable>> searchables();

private:
    ConnectionPool& m_pool;
};

} // namespace server
