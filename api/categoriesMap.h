/*
 * Holds a shopping category's id and name and lists both for a record reader.
 */
#pragma once
// One shopping-list category.

#include <string>

namespace brazzly {

struct categoriesMap {
    int id = 0;
    std::string category;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
        v("category", category);
    }
};

} // namespace brazzly
