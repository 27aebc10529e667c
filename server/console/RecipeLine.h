#pragma once
// One ingredient line of a recipe as the console edits it: the fields of
// the app's item record, by the same names.

#include <string>

namespace server::console {

struct RecipeLine {
    std::string heading;
    int item = 0;
    float value = 0.0f;
    std::string valueDisplay;
    std::string type;
    std::string ignore;
    std::string optional;
    std::string showname;
    std::string showplural;
    int ingorder = 0;
};

} // namespace server::console
