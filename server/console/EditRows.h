#pragma once
// The rows both CatalogueEdits back-ends read, and the records made from
// them: each back-end runs its own SQL (and reads a recipe's lines its own
// way), and one piece of code turns the rows into records.

#include "server/console/IngredientRecord.h"
#include "server/console/ListChoice.h"
#include "server/console/RecipeRecord.h"
#include "server/console/RecipeSummary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace server::console {

class EditRows {
public:
    struct Recipe {
        int id = 0;
        std::string name;
        std::string synopsis;
        std::string image;
        std::string thumbnail;
        std::string video;
        std::string blogurl;
        int prep_time = 0;
        int cook_time = 0;
        int total_time = 0;
        std::string serves;
        std::string desc;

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
            v("prep_time", prep_time);
            v("cook_time", cook_time);
            v("total_time", total_time);
            v("serves", serves);
            v("desc", desc);
        }
    };

    struct Text {
        std::string text;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("text", text);
        }
    };

    struct Membership {
        int recipe_id = 0;
        int category_id = 0;
        int hidden = 0;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("recipe_id", recipe_id);
            v("category_id", category_id);
            v("hidden", hidden);
        }
    };

    struct Number {
        std::int64_t n = 0;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("n", n);
        }
    };

    struct Ingredient {
        IngredientRecord ingredient;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("id", ingredient.id);
            v("name", ingredient.name);
            v("plural", ingredient.plural);
            v("category_id", ingredient.category_id);
        }
    };

    struct Choice {
        ListChoice choice;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("id", choice.id);
            v("name", choice.name);
        }
    };

    // The recipes in the order read, each with the categories it is in
    // (in the order read) and those that hide it.
    static std::vector<RecipeSummary> summaries(const std::vector<Recipe>& recipes,
                                                const std::vector<Membership>& members);
    // A recipe's own fields, without its lines, links and categories.
    static RecipeRecord recordOf(const Recipe& row);
    // A recipe's links and the categories it is in, in the order read.
    static void addLinksAndCategories(RecipeRecord& recipe, std::vector<Text>& links,
                                      const std::vector<Membership>& members);
    static std::vector<int> numbers(const std::vector<Number>& rows);
    static std::vector<IngredientRecord> ingredients(std::vector<Ingredient>& rows);
    static std::vector<ListChoice> choices(std::vector<Choice>& rows);
};

} // namespace server::console
