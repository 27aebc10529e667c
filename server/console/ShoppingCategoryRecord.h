#pragma once
// A shopping-list section as the console edits it.

#include <string>

namespace server::console {

struct ShoppingCategoryRecord {
    int id = 0;
    std::string category;
    int position = 0;
    int ingredients = 0; // how many ingredients it holds; read only
};

} // namespace server::console
