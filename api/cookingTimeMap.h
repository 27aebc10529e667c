#pragma once
// One cooking-time entry.

#include <string>

namespace brazzly {

struct cookingTimeMap {
    int id = 0;         // used to ask for the entry's recipes
    std::string title;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
        v("title", title);
    }
};

} // namespace brazzly
