#pragma once
// One shopping-list entry: an ingredient of a recipe or a typed item.

#include <string>

namespace brazzly {

struct bz_shopping {
    static constexpr const char* tableName = "bz_shopping";

    int id = 0;            // primary key: row number, highest id + 1
    int item = 0;          // ingredient item id; negative for typed items
    int recipeid = 0;      // -1 for typed items
    std::string type;      // unit of the quantity
    std::string optional;
    float value = 0.0f;    // quantity
    std::string name;
    int state = 0;         // 0 on the list, 1 ticked off, 2 hidden
    std::string category;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v.key("id", id);
        v("item", item);
        v("recipeid", recipeid);
        v("type", type);
        v("optional", optional);
        v("value", value);
        v("name", name);
        v("state", state);
        v("category", category);
    }
};

} // namespace brazzly
