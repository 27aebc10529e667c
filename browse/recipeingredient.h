#pragma once
// One ingredient of the open recipe, shared by the details panel's display
// and the shopping list.

#include <string>

namespace brazzly {

struct recipeingredient {
    std::string heading;
    int item = 0;             // ingredient item id
    std::string type;         // unit type
    std::string optional;
    float value = 0.0f;       // quantity; 0 means none
    std::string valuesDisplay;
    std::string ingname;
    std::string plural;
    std::string showname;
    std::string showplural;
    std::string ignore;
    std::string category;     // shopping category; "" until the item categories arrive
    int ingorder = 0;

    // Goes on the shopping list without a quantity: `ignore` is "yes" in any
    // letter case.
    bool ignoreingredient() const;
};

} // namespace brazzly
