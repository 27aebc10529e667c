#pragma once
// A recipe to and from the console API's JSON, with the checks of each
// field on the way in (the checks against the rest of the catalogue, such
// as a unique name, are the recipe section's).

#include "server/console/ConsoleAnswers.h"
#include "server/console/RecipeRecord.h"

#include <nlohmann/json.hpp>

namespace server::console {

class RecipeJson {
public:
    static nlohmann::json toJson(const RecipeRecord& recipe);
    // Fills `recipe` from `body` (its id is left alone); each problem goes
    // into `errors` under the field's name ("lines.2.value" for a line's).
    static void fromJson(const nlohmann::json& body, RecipeRecord& recipe, ConsoleAnswers::FieldErrors& errors);
    // Empty, or an https address without spaces or quotes.
    static bool isHttpsLink(const std::string& text);
};

} // namespace server::console
