#pragma once
// An id and the name shown for it, for the console's choice lists
// (recipe categories, shopping categories).

#include <string>

namespace server::console {

struct ListChoice {
    int id = 0;
    std::string name;
};

} // namespace server::console
