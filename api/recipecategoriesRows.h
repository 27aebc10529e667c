#pragma once
// The recipe category answer: {"categories": [...]}.

#include "api/recipecategoriesMap.h"

#include <optional>
#include <vector>

namespace brazzly {

struct recipecategoriesRows {
    std::optional<std::vector<recipecategoriesMap>> categories;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("categories", categories);
    }
};

} // namespace brazzly
