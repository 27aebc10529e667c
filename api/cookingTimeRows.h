/*
 * Holds the cooking times as an optional list, so that a missing list differs from an empty one.
 */
#pragma once
// The cooking-time answer: {"categories": [...]}.

#include "api/cookingTimeMap.h"

#include <optional>
#include <vector>

namespace brazzly {

struct cookingTimeRows {
    std::optional<std::vector<cookingTimeMap>> categories;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("categories", categories);
    }
};

} // namespace brazzly
