#pragma once
// The texts a phone shows for a recipe, made by the app's own display
// code (the recipe_text library the details panel uses): each ingredient
// line's text (what follows the bullet), the lines in the order the phone
// shows them with their headings, the title's two texts and the timings.

#include "server/console/IngredientRecord.h"
#include "server/console/RecipeRecord.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace server::console {

class IngredientPreview {
public:
    // The ingredient list by id: a line's item gives its name and plural.
    using Items = std::map<int, IngredientRecord>;

    // The text after the bullet and its space.
    static std::string lineText(const RecipeLine& line, const Items& items);
    // {"lines": ["..."] in the editor's order, "shown": [{"heading":
    // "...", "text": "..."}] in the phone's order, "title": [first,
    // second], "times": {"prep": "1 hr", ...}}
    static nlohmann::json recipe(const RecipeRecord& recipe, const Items& items);
};

} // namespace server::console
