#pragma once
// An entry of the ingredient list: what recipe lines choose as their item.

#include <string>

namespace server::console {

struct IngredientRecord {
    int id = 0;
    std::string name;
    std::string plural;
    int category_id = 0;
};

} // namespace server::console
