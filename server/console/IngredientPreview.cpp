/*
 * Produces the texts of a recipe as the app would display them, by converting console records to
 * the app's ingredient type and calling its display functions. ingredientOf() does the conversion
 * and textAfterBullet() the wording, for a single line and a whole recipe alike. recipe() collects
 * the texts twice, before and after sorting, and adds the title and times.
 */
#include "server/console/IngredientPreview.h"

#include "browse/recipeDetailsText.h"
#include "browse/recipeingredientDisplay.h"

#include <vector>

namespace server::console {

namespace {

// As the details panel builds its ingredients from a recipe's item records.
brazzly::recipeingredient ingredientOf(const RecipeLine& line, const IngredientPreview::Items& items)
{
    brazzly::recipeingredient ingredient;
    ingredient.heading = line.heading;
    ingredient.item = line.item;
    ingredient.type = line.type;
    ingredient.optional = line.optional;
    ingredient.value = line.value;
    // An item that is not in the list is no error: the name and plural simply keep their initial
    // values.
    if (auto found = items.find(line.item); found != items.end()) {
        ingredient.ingname = found->second.name;
        ingredient.plural = found->second.plural;
    }
    ingredient.showname = line.showname;
    ingredient.showplural = line.showplural;
    ingredient.ignore = line.ignore;
    ingredient.ingorder = line.ingorder;
    brazzly::recipeingredientDisplay::SetValuesDisplay(ingredient, line.valueDisplay);
    return ingredient;
}

// Cuts off the first character, so LineText must return at least one; substr throws on an empty
// text.
std::string textAfterBullet(const brazzly::recipeingredient& ingredient)
{
    // The bullet is the layout's; the text after it and its space is the recipe's.
    return brazzly::recipeingredientDisplay::LineText(ingredient, "").substr(1);
}

} // namespace

std::string IngredientPreview::lineText(const RecipeLine& line, const Items& items)
{
    return textAfterBullet(ingredientOf(line, items));
}

nlohmann::json IngredientPreview::recipe(const RecipeRecord& recipe, const Items& items)
{
    std::vector<brazzly::recipeingredient> ingredients;
    nlohmann::json lines = nlohmann::json::array();
    for (const RecipeLine& line : recipe.lines) {
        ingredients.push_back(ingredientOf(line, items));
        // Taken before the sort, so entry i here belongs to recipe.lines[i] and an editor can
        // match texts to its rows.
        lines.push_back(textAfterBullet(ingredients.back()));
    }
    // Sorts the vector in place; from here on its positions no longer match recipe.lines.
    brazzly::recipeingredientDisplay::SortByOrder(ingredients);
    nlohmann::json shown = nlohmann::json::array();
    for (const brazzly::recipeingredient& ingredient : ingredients)
        shown.push_back({{"heading", ingredient.heading}, {"text", textAfterBullet(ingredient)}});
    const brazzly::recipeDetailsText::Title title = brazzly::recipeDetailsText::TwoLineTitle(recipe.name);
    // An array even when there is one text, so readers can treat both cases alike; the second is
    // added when the app would show it.
    nlohmann::json titleTexts = nlohmann::json::array({title.first});
    if (title.secondShown)
        titleTexts.push_back(title.second);
    return {{"lines", lines},
            {"shown", shown},
            {"title", titleTexts},
            {"times",
             {{"prep", brazzly::recipeDetailsText::TimingText(recipe.prep_time)},
              {"cook", brazzly::recipeDetailsText::TimingText(recipe.cook_time)},
              {"total", brazzly::recipeDetailsText::TimingText(recipe.total_time)}}}};
}

} // namespace server::console
