#pragma once
// The console's JSON for the catalogue's records other than recipes, as
// its API answers them and its page reads them; field names are those the
// forms send back (CatalogueFieldRules).

#include "server/console/ContentPageRecord.h"
#include "server/console/CookingTimeRecord.h"
#include "server/console/IngredientRecord.h"
#include "server/console/RecipeCategoryRecord.h"
#include "server/console/ShoppingCategoryRecord.h"

#include <nlohmann/json.hpp>

namespace server::console {

class CatalogueRecordJson {
public:
    static nlohmann::json of(const RecipeCategoryRecord& record);
    static nlohmann::json of(const ShoppingCategoryRecord& record);
    static nlohmann::json of(const IngredientRecord& record);
    static nlohmann::json of(const CookingTimeRecord& record);
    static nlohmann::json of(const ContentPageRecord& record);
};

} // namespace server::console
