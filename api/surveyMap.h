/*
 * Holds one user's survey comment and star ratings; fields() hands every member to a visitor by
 * reference under its key, so one listing can serve reading and writing.
 */
#pragma once
// A saved survey answer.

#include <string>

namespace brazzly {

struct surveyMap {
    std::string userid;
    std::string comment;
    int recipes = 0;       // star ratings
    int shoppinglist = 0;
    int easeofuse = 0;
    int layout = 0;
    int price = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("userid", userid);
        v("comment", comment);
        v("recipes", recipes);
        v("shoppinglist", shoppinglist);
        v("easeofuse", easeofuse);
        v("layout", layout);
        v("price", price);
    }
};

} // namespace brazzly
