#pragma once
// One favourite recipe.

#include <string>

namespace brazzly {

struct bz_favs {
    static constexpr const char* tableName = "bz_favs";

    int id = 0;         // primary key: the recipe's server id
    std::string name;
    std::string image;  // thumbnail reference

    template <class Visitor>
    void fields(Visitor& v)
    {
        v.key("id", id);
        v("name", name);
        v("image", image);
    }
};

} // namespace brazzly
