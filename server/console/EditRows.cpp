/*
 * Turns rows already read from the database into the records the console works with; no SQL runs
 * here. A single recipe is made in two steps: recordOf() copies its own fields, then
 * addLinksAndCategories() appends to that same record. Functions taking a non-const vector move
 * the contents out, so the caller's rows are spent afterwards.
 */
#include "server/console/EditRows.h"

#include "server/console/RecipeMethod.h"

#include <map>

namespace server::console {

std::vector<RecipeSummary> EditRows::summaries(const std::vector<Recipe>& recipes,
                                               const std::vector<Membership>& members)
{
    // The map finds a recipe by id for its memberships. Each starts hidden, so one that is in no
    // category stays hidden.
    std::map<int, RecipeSummary> byId;
    for (const Recipe& row : recipes)
        byId[row.id] = RecipeSummary{row.id, row.name, row.thumbnail, true, {}, {}};
    for (const Membership& member : members) {
        auto found = byId.find(member.recipe_id);
        if (found == byId.end())
            continue;
        found->second.categories.push_back(member.category_id);
        // One category that shows the recipe is enough: hidden in 3 but shown in 5 gives hidden
        // false and hiddenIn holding just 3.
        found->second.hidden = found->second.hidden && member.hidden != 0;
        if (member.hidden != 0)
            found->second.hiddenIn.push_back(member.category_id);
    }
    std::vector<RecipeSummary> list;
    // Walks the rows again because the map is sorted by id, not in the order read. Entries are
    // moved out, so an id must not occur twice.
    for (const Recipe& row : recipes)
        list.push_back(std::move(byId[row.id]));
    return list;
}

RecipeRecord EditRows::recordOf(const Recipe& row)
{
    RecipeRecord recipe;
    recipe.id = row.id;
    recipe.name = row.name;
    recipe.synopsis = row.synopsis;
    recipe.serves = row.serves;
    recipe.prep_time = row.prep_time;
    recipe.cook_time = row.cook_time;
    recipe.total_time = row.total_time;
    recipe.steps = RecipeMethod::stepsOf(row.desc);
    recipe.video = row.video;
    recipe.blogurl = row.blogurl;
    recipe.image = row.image;
    recipe.thumbnail = row.thumbnail;
    return recipe;
}

void EditRows::addLinksAndCategories(RecipeRecord& recipe, std::vector<Text>& links,
                                     const std::vector<Membership>& members)
{
    for (Text& link : links)
        recipe.related.push_back(std::move(link.text));
    // The recipe_id is not compared, so members must hold this recipe's rows alone.
    for (const Membership& member : members)
        recipe.categories.push_back({member.category_id, member.hidden != 0});
}

std::vector<int> EditRows::numbers(const std::vector<Number>& rows)
{
    std::vector<int> list;
    for (const Number& row : rows)
        list.push_back(static_cast<int>(row.n));
    return list;
}

std::vector<IngredientRecord> EditRows::ingredients(std::vector<Ingredient>& rows)
{
    std::vector<IngredientRecord> list;
    for (Ingredient& row : rows)
        list.push_back(std::move(row.ingredient));
    return list;
}

std::vector<ListChoice> EditRows::choices(std::vector<Choice>& rows)
{
    std::vector<ListChoice> list;
    for (Choice& row : rows)
        list.push_back(std::move(row.choice));
    return list;
}

} // namespace server::console
