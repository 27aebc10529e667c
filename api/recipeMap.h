#pragma once
// One recipe of a recipe list answer.

#include <string>

namespace brazzly {

struct recipeMap {
    int id = 0;             // a list shows each id once
    std::string name;       // also the key for the recipe's details
    std::string image;      // full-size picture address
    std::string thumbnail;  // thumbnail address
    std::string combolist;  // comma-separated search match description
    int cat_id = 0;         // handed to the cell as its order
    int recorder = 0;       // sort key of a category's list
    int hidden = 0;         // not 0: no cell

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
        v("name", name);
        v("image", image);
        v("thumbnail", thumbnail);
        v("combolist", combolist);
        v("cat_id", cat_id);
        v("recorder", recorder);
        v("hidden", hidden);
    }
};

} // namespace brazzly
