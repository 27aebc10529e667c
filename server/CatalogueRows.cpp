/*
 * Turns rows read by a store into the records it answers with, joining child rows to their recipes
 * in memory by recipe id. The functions move strings and records out of the vectors they are
 * given, so a caller must not use those rows afterwards. Results keep the order of the rows passed
 * in, so any sorting has to be done by the query.
 */
#include "server/CatalogueRows.h"

#include <unordered_map>

namespace server {

std::vector<std::string> CatalogueRows::names(std::vector<Name>& rows)
{
    std::vector<std::string> names;
    for (auto& row : rows)
        names.push_back(std::move(row.name));
    return names;
}

std::vector<std::string> CatalogueRows::pages(std::vector<Page>& rows)
{
    std::vector<std::string> pages;
    for (auto& row : rows)
        pages.push_back(std::move(row.page));
    return pages;
}

std::vector<PictureMaker::Order> CatalogueRows::pictures(std::vector<Picture>& rows)
{
    std::vector<PictureMaker::Order> orders;
    for (auto& row : rows)
        orders.push_back({std::move(row.path), row.width, row.height, std::move(row.caption)});
    return orders;
}

std::vector<brazzly::recipeDetailsRows> CatalogueRows::details(
    std::vector<PlainFields<brazzly::recipeDetailsRows>>& found, std::vector<RecipeLine>& lines,
    std::vector<RecipeLink>& links)
{
    std::vector<brazzly::recipeDetailsRows> details;
    details.reserve(found.size());
    // Maps a recipe id to its index in details, letting lines and links find their recipe without
    // a search.
    std::unordered_map<int, std::size_t> at;
    for (auto& row : found) {
        at[row.record.id] = details.size();
        details.push_back(std::move(row.record));
        // Both lists are created even if nothing follows, so a recipe without lines or links has
        // empty lists, not absent ones.
        details.back().items.emplace();
        details.back().recipelinks.emplace();
    }
    for (auto& row : lines) {
        // A line whose recipe is not among those found is skipped.
        if (auto place = at.find(row.recipe_id); place != at.end())
            details[place->second].items->push_back(std::move(row.line));
    }
    for (auto& row : links) {
        if (auto place = at.find(row.recipe_id); place != at.end())
            details[place->second].recipelinks->push_back(std::move(row.link));
    }
    return details;
}

std::vector<CatalogueStore::Searchable> CatalogueRows::searchables(std::vector<brazzly::recipeMap>& recipes,
                                                                   std::vector<IngredientName>& names)
{
    std::unordered_map<int, std::vector<std::string>> ingredientsOf;
    for (auto& row : names) {
        auto& list = ingredientsOf[row.recipe_id];
        list.push_back(std::move(row.name));
        // An empty plural is left out, so a search list holds no blank name: "egg" with "eggs"
        // adds two entries, "flour" without a plural adds one.
        if (!row.plural.empty())
            list.push_back(std::move(row.plural));
    }
    std::vector<CatalogueStore::Searchable> searchables;
    searchables.reserve(recipes.size());
    for (auto& recipe : recipes) {
        // The lookup creates an empty list for a recipe with no ingredient names, so it is still
        // returned and can be found by its own name. The list is moved out, which relies on each
        // recipe id coming once.
        searchables.push_back({recipe.id, std::move(recipe.name), std::move(recipe.image), std::move(recipe.thumbnail),
                               recipe.cat_id, std::move(ingredientsOf[recipe.id])});
    }
    return searchables;
}

} // namespace server
