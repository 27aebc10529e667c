/*
 * Converts query rows to console records in the order they were read, without sorting or
 * filtering. Strings are moved out of the rows, so a row vector can be converted only once.
 */
#include "server/console/SectionRows.h"

namespace server::console {

std::vector<RecipeCategoryRecord> SectionRows::recipeCategories(std::vector<Category>& rows)
{
    std::vector<RecipeCategoryRecord> records;
    // The braces fill the record by position, here and in the functions below. Two int members
    // swapped in a record or in this list would still compile and put the values in the wrong
    // fields.
    for (auto& row : rows)
        records.push_back({row.id, std::move(row.category), std::move(row.image), row.catorder, row.recipes});
    return records;
}

std::vector<ShoppingCategoryRecord> SectionRows::shoppingCategories(std::vector<Section>& rows)
{
    std::vector<ShoppingCategoryRecord> records;
    for (auto& row : rows)
        records.push_back({row.id, std::move(row.category), row.position, row.ingredients});
    return records;
}

std::vector<IngredientRecord> SectionRows::ingredients(std::vector<Ingredient>& rows)
{
    std::vector<IngredientRecord> records;
    for (auto& row : rows)
        records.push_back({row.id, std::move(row.name), std::move(row.plural), row.category_id, row.recipes});
    return records;
}

std::vector<CookingTimeRecord> SectionRows::cookingTimes(std::vector<Time>& rows)
{
    std::vector<CookingTimeRecord> records;
    for (auto& row : rows)
        records.push_back({row.id, std::move(row.title), row.position, row.from_minutes, row.to_minutes});
    return records;
}

std::vector<ContentPageRecord> SectionRows::contentPages(std::vector<Content>& rows)
{
    std::vector<ContentPageRecord> pages;
    for (auto& row : rows) {
        // Only the previous page is compared, so a page's rows must arrive next to each other: a,
        // a, b gives two pages, but a, b, a gives three.
        if (pages.empty() || pages.back().page != row.page)
            pages.push_back({row.page, {}});
        pages.back().rows.push_back({std::move(row.tag), std::move(row.content)});
    }
    return pages;
}

} // namespace server::console
