/*
 * Each struct has the shape of one query's result and lists its columns through fields(), which
 * hands a visitor the column's name together with a reference to the member. A store can therefore
 * fill any of them without knowing the type. The static functions then turn a whole vector of rows
 * into records, and the class itself holds no state.
 */
#pragma once
// The rows both CatalogueSections back-ends read, and the records made
// from them: each back-end runs its own SQL, and one piece of code turns
// the rows into records, so SQLite and PostgreSQL answer alike.

#include "server/console/ContentPageRecord.h"
#include "server/console/CookingTimeRecord.h"
#include "server/console/IngredientRecord.h"
#include "server/console/RecipeCategoryRecord.h"
#include "server/console/ShoppingCategoryRecord.h"

#include <string>
#include <vector>

namespace server::console {

// The functions take their rows by non-const reference because they move the strings out; the
// caller's vector keeps its size but should not be read afterwards.
class SectionRows {
public:
    struct Category {
        int id = 0;
        std::string category;
        std::string image;
        int catorder = 0;
        int recipes = 0;

        // The names given here are those the SELECT has to return, so a column called something
        // else needs an alias in the SQL. Renaming one means changing the queries of both
        // back-ends.
        template <class Visitor>
        void fields(Visitor& v)
        {
            v("id", id), v("category", category), v("image", image), v("catorder", catorder), v("recipes", recipes);
        }
    };

    struct Section {
        int id = 0;
        std::string category;
        int position = 0;
        // A count worked out by the query; it ends up in the record's read-only field.
        int ingredients = 0;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("id", id), v("category", category), v("position", position), v("ingredients", ingredients);
        }
    };

    struct Ingredient {
        int id = 0;
        std::string name;
        std::string plural;
        int category_id = 0;
        int recipes = 0;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("id", id), v("name", name), v("plural", plural), v("category_id", category_id), v("recipes", recipes);
        }
    };

    struct Time {
        int id = 0;
        std::string title;
        int position = 0;
        int from_minutes = 0;
        int to_minutes = 0;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("id", id), v("title", title), v("position", position), v("from_minutes", from_minutes),
                v("to_minutes", to_minutes);
        }
    };

    // One tagged text of a page. The page name is repeated in each row and is what contentPages()
    // groups by.
    struct Content {
        std::string page;
        std::string tag;
        std::string content;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("page", page), v("tag", tag), v("content", content);
        }
    };

    // For queries that yield ids alone; no function below converts it.
    struct Id {
        int id = 0;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("id", id);
        }
    };

    static std::vector<RecipeCategoryRecord> recipeCategories(std::vector<Category>& rows);
    static std::vector<ShoppingCategoryRecord> shoppingCategories(std::vector<Section>& rows);
    static std::vector<IngredientRecord> ingredients(std::vector<Ingredient>& rows);
    static std::vector<CookingTimeRecord> cookingTimes(std::vector<Time>& rows);
    // One page per run of rows with the same page, in the order read.
    static std::vector<ContentPageRecord> contentPages(std::vector<Content>& rows);
};

} // namespace server::console
