#pragma once
// The name of a linked recipe.

#include <string>

namespace brazzly {

struct recipelinkMap {
    std::string recipename;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("recipename", recipename);
    }
};

} // namespace brazzly
