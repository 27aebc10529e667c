#pragma once
// One entry of the panel history: which panel, what it showed (the history
// text: a category name, "CT:" + a cooking-time title, "SEARCH:" + a search
// text, or a recipe name), the category or cooking-time id, and the scroll
// position the user left it at.

#include <string>

namespace brazzly {

struct activepanel {
    int whichpanel = 0;
    std::string reciepe;
    int catid = 0;
    float scrollpos = 0.0f;
};

} // namespace brazzly
