#pragma once
// A recipe as the console's list shows it.

#include <string>
#include <vector>

namespace server::console {

struct RecipeSummary {
    int id = 0;
    std::string name;
    std::string thumbnail;
    // Hidden in every category that lists it.
    bool hidden = false;
    std::vector<int> categories;
    // The categories whose lists keep it hidden.
    std::vector<int> hiddenIn;
};

} // namespace server::console
