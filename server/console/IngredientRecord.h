#pragma once
// An entry of the ingredient list: what recipe lines choose as their item,
// with its names on a shopping list and its section.

#include <string>

namespace server::console {

struct IngredientRecord {
    int id = 0;
    std::string name;
    std::string plural; // empty: the name serves for any number
    int category_id = 0;
    int recipes = 0; // recipes with a line of it; read only
};

} // namespace server::console
