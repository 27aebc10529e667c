/*
 * Splits a stored method into steps at each "<br>" and joins steps back into one text.
 */
#include "server/console/RecipeMethod.h"

namespace server::console {

std::vector<std::string> RecipeMethod::stepsOf(const std::string& desc)
{
    std::vector<std::string> steps;
    // Without this, an empty method would give one empty step.
    if (desc.empty())
        return steps;
    std::size_t start = 0;
    while (true) {
        std::size_t end = desc.find("<br>", start);
        steps.push_back(desc.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return steps;
        // Steps over the 4 characters of "<br>"; a trailing one gives an empty last step.
        start = end + 4;
    }
}

std::string RecipeMethod::methodOf(const std::vector<std::string>& steps)
{
    std::string method;
    for (std::size_t i = 0; i < steps.size(); ++i)
        method += (i ? "<br>" : "") + steps[i];
    return method;
}

} // namespace server::console
