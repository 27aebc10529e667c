#pragma once
// A recipe's method as stored (its steps joined by "<br>", which the app
// turns into blank lines) and as the console edits it (one step each).

#include <string>
#include <vector>

namespace server::console {

class RecipeMethod {
public:
    static std::vector<std::string> stepsOf(const std::string& desc);
    static std::string methodOf(const std::vector<std::string>& steps);
};

} // namespace server::console
