/*
 * Builds the JSON object for each kind of catalogue record by copying its members under fixed
 * keys. The keys of editable fields must match those CatalogueFieldRules reads; the ids of
 * numbered records, the image and the counts go out only, as the rules never read them. The
 * version is not part of it and is added by the caller.
 */
#include "server/console/CatalogueRecordJson.h"

namespace server::console {

nlohmann::json CatalogueRecordJson::of(const RecipeCategoryRecord& record)
{
    return {{"id", record.id},
            {"category", record.category},
            {"image", record.image},
            {"catorder", record.catorder},
            {"recipes", record.recipes}};
}

nlohmann::json CatalogueRecordJson::of(const ShoppingCategoryRecord& record)
{
    return {{"id", record.id},
            {"category", record.category},
            {"position", record.position},
            {"ingredients", record.ingredients}};
}

nlohmann::json CatalogueRecordJson::of(const IngredientRecord& record)
{
    return {{"id", record.id},
            {"name", record.name},
            {"plural", record.plural},
            {"category_id", record.category_id},
            {"recipes", record.recipes}};
}

nlohmann::json CatalogueRecordJson::of(const CookingTimeRecord& record)
{
    return {{"id", record.id},
            {"title", record.title},
            {"position", record.position},
            {"fromMinutes", record.fromMinutes},
            {"toMinutes", record.toMinutes}};
}

nlohmann::json CatalogueRecordJson::of(const ContentPageRecord& record)
{
    // Made an array explicitly, so a page without rows gives [] rather than null.
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& row : record.rows)
        rows.push_back({{"tag", row.tag}, {"content", row.content}});
    // A page has no number: its name serves as the id as well, so the same value goes out under
    // both keys.
    return {{"id", record.page}, {"page", record.page}, {"rows", std::move(rows)}};
}

} // namespace server::console
