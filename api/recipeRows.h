#pragma once
// A recipe list answer: {"recipes": [...]}. No list (key absent) and an
// empty list are different answers.

#include "api/recipeMap.h"

#include <optional>
#include <vector>

namespace brazzly {

struct recipeRows {
    std::optional<std::vector<recipeMap>> recipes;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("recipes", recipes);
    }
};

} // namespace brazzly
