#include "browse/recipeingredient.h"

#include <algorithm>
#include <cctype>

namespace brazzly {

bool recipeingredient::ignoreingredient() const
{
    std::string lower = ignore;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return !ignore.empty() && lower == "yes";
}

} // namespace brazzly
