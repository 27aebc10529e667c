#pragma once
// The rows both catalogue stores read, and the records made from them:
// each back-end runs its own SQL, and one piece of code turns the rows
// into answers, so SQLite and PostgreSQL answer alike.

#include "api/itemsMap.h"
#include "api/recipeDetailsRows.h"
#include "api/recipeMap.h"
#include "api/recipelinkMap.h"
#include "server/CatalogueStore.h"
#include "server/PlainFields.h"
#include "server/media/PictureMaker.h"

#include <string>
#include <vector>

namespace server {

class CatalogueRows {
public:
    struct Name {
        std::string name;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("name", name);
        }
    };

    struct Page {
        std::string page;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("page", page);
        }
    };

    struct Picture {
        std::string path;
        int width = 0;
        int height = 0;
        std::string caption;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("path", path);
            v("width", width);
            v("height", height);
            v("caption", caption);
        }
    };

    struct IngredientName {
        int recipe_id = 0;
        std::string name;
        std::string plural;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("recipe_id", recipe_id);
            v("name", name);
            v("plural", plural);
        }
    };

    // A recipe's line with the recipe it belongs to.
    struct RecipeLine {
        int recipe_id = 0;
        brazzly::itemsMap line;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("recipe_id", recipe_id);
            line.fields(v);
        }
    };

    struct RecipeLink {
        int recipe_id = 0;
        brazzly::recipelinkMap link;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("recipe_id", recipe_id);
            link.fields(v);
        }
    };

    static std::vector<std::string> names(std::vector<Name>& rows);
    static std::vector<std::string> pages(std::vector<Page>& rows);
    static std::vector<PictureMaker::Order> pictures(std::vector<Picture>& rows);
    // Recipes in the order read, each with its lines and links; lines and
    // links come ordered by recipe and then by their place in it.
    static std::vector<brazzly::recipeDetailsRows> details(std::vector<PlainFields<brazzly::recipeDetailsRows>>& found,
                                                           std::vector<RecipeLine>& lines,
                                                           std::vector<RecipeLink>& links);
    // Recipes in the order read, each with its ingredients' names and
    // plurals in the order of its lines.
    static std::vector<CatalogueStore::Searchable> searchables(std::vector<brazzly::recipeMap>& recipes,
                                                               std::vector<IngredientName>& names);
};

} // namespace server
