#pragma once
// Reads an editor's form for a catalogue record (JSON, as the console's
// page sends it) and checks each field on its own, so every message can
// be shown next to its field. What needs the rest of the catalogue (a
// name used twice, a section that does not exist, a record still in use)
// is checked where the change is made.

#include "server/console/ContentPageRecord.h"
#include "server/console/CookingTimeRecord.h"
#include "server/console/IngredientRecord.h"
#include "server/console/RecipeCategoryRecord.h"
#include "server/console/ShoppingCategoryRecord.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <string>
#include <string_view>

namespace server::console {

// Field name to the message shown beside it; empty when all is well.
using FieldErrors = std::map<std::string, std::string>;

class CatalogueFieldRules {
public:
    static FieldErrors read(const nlohmann::json& form, RecipeCategoryRecord& record);
    static FieldErrors read(const nlohmann::json& form, ShoppingCategoryRecord& record);
    static FieldErrors read(const nlohmann::json& form, IngredientRecord& record);
    static FieldErrors read(const nlohmann::json& form, CookingTimeRecord& record);
    static FieldErrors read(const nlohmann::json& form, ContentPageRecord& record);

    // A page name the server can be asked for: letters, digits, "-", "_".
    static bool isPageName(std::string_view page);

    // The app adds a shopping section of this name itself, last.
    static constexpr std::string_view appsOwnSection = "Other";

    static constexpr std::size_t longestName = 60;
    static constexpr std::size_t longestText = 2000;
    static constexpr std::size_t longestAddress = 500;
    static constexpr std::size_t mostRows = 60;
    static constexpr int longestMinutes = 100'000;
};

} // namespace server::console
