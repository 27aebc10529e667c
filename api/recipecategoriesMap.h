#pragma once
// One recipe category.

#include <string>

namespace brazzly {

struct recipecategoriesMap {
    int id = 0;
    std::string category;
    std::string image;  // category picture address
    int catorder = 0;   // handed to the cell as its order

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
        v("category", category);
        v("image", image);
        v("catorder", catorder);
    }
};

} // namespace brazzly
