#pragma once
// A whole recipe as the console edits it: its texts, times, method steps,
// links, related recipes (by name, as the app asks for them), the
// categories it is listed in and its ingredient lines.

#include "server/console/RecipeLine.h"

#include <string>
#include <vector>

namespace server::console {

struct RecipeRecord {
    int id = 0;
    std::string name;
    std::string synopsis;
    std::string serves;
    int prep_time = 0;
    int cook_time = 0;
    int total_time = 0;
    // The method, one step each; stored joined by "<br>".
    std::vector<std::string> steps;
    std::string video;
    std::string blogurl;
    std::string image;
    std::string thumbnail;
    std::vector<std::string> related;
    // The recipe categories that list it; a hidden entry stays in its
    // category without a cell, ready to show again.
    struct Listing {
        int category = 0;
        bool hidden = false;
    };
    std::vector<Listing> categories;
    std::vector<RecipeLine> lines;
};

} // namespace server::console
