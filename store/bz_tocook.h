#pragma once
// One recipe of the meal planner.

#include <string>

namespace brazzly {

struct bz_tocook {
    static constexpr const char* tableName = "bz_tocook";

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
