/*
 * Plain data for one entry of the `items` list in recipeDetailsRows, whose `fields` hands each
 * member to a visitor under a text key.
 */
#pragma once
// One ingredient line of a recipe.

#include <string>

namespace brazzly {

struct itemsMap {
    std::string heading;
    int item = 0;           // ingredient item id
    float value = 0.0f;     // quantity
    std::string valueDisplay;
    std::string type;
    std::string ignore;
    std::string optional;
    std::string name;
    std::string plural;
    int ingorder = 0;
    std::string showname;
    std::string showplural;

    // Members are passed as non-const lvalues, so a visitor can fill them as well as read them; a
    // member left out here stays invisible to visitors and keeps its default.
    template <class Visitor>
    void fields(Visitor& v)
    {
        v("heading", heading);
        v("item", item);
        v("value", value);
        v("valueDisplay", valueDisplay);
        v("type", type);
        v("ignore", ignore);
        v("optional", optional);
        v("name", name);
        v("plural", plural);
        v("ingorder", ingorder);
        v("showname", showname);
        v("showplural", showplural);
    }
};

} // namespace brazzly
