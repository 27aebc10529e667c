#pragma once
// The shopping category answer: {"categories": [...]}.

#include "api/categoriesMap.h"

#include <optional>
#include <vector>

namespace brazzly {

struct categoriesRows {
    std::optional<std::vector<categoriesMap>> categories;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("categories", categories);
    }
};

} // namespace brazzly
