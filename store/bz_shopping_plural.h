#pragma once
// The plural name of a shopping row, sharing its key.

#include <string>

namespace brazzly {

struct bz_shopping_plural {
    static constexpr const char* tableName = "bz_shopping_plural";

    int id = 0;     // primary key: the bz_shopping row's id
    int item = 0;
    std::string plural;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v.key("id", id);
        v("item", item);
        v("plural", plural);
    }
};

} // namespace brazzly
