#pragma once
// The recipe details answer: one recipe. A missing `items` list means the
// recipe was not found.

#include "api/itemsMap.h"
#include "api/recipelinkMap.h"

#include <optional>
#include <string>
#include <vector>

namespace brazzly {

struct recipeDetailsRows {
    int id = 0;
    std::string name;
    std::string synopsis;
    std::string image;
    std::string thumbnail;
    std::string video;
    std::string blogurl;
    std::string preptime;   // not read by the app
    int prep_time = 0;
    std::string cooktime;   // not read by the app
    int cook_time = 0;
    std::string totaltime;  // not read by the app
    int total_time = 0;
    std::string serves;
    std::string desc;       // the method, line breaks as "<br>"
    std::optional<std::vector<itemsMap>> items;
    std::optional<std::vector<recipelinkMap>> recipelinks;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
        v("name", name);
        v("synopsis", synopsis);
        v("image", image);
        v("thumbnail", thumbnail);
        v("video", video);
        v("blogurl", blogurl);
        v("preptime", preptime);
        v("prep_time", prep_time);
        v("cooktime", cooktime);
        v("cook_time", cook_time);
        v("totaltime", totaltime);
        v("total_time", total_time);
        v("serves", serves);
        v("desc", desc);
        v("items", items);
        v("recipelinks", recipelinks);
    }
};

} // namespace brazzly
