#pragma once
// A recipe category as the console edits it.

#include <string>

namespace server::console {

struct RecipeCategoryRecord {
    int id = 0;
    std::string category;
    std::string image; // "/media/categories/<file>", set by a picture upload
    int catorder = 0;
    int recipes = 0; // how many recipes it holds; read only
};

} // namespace server::console
