#pragma once
// What the app does with a message the console sends, as the phone shows
// it: an alert or a two-button question headed by the app's own heading,
// or a recipe opened at once, or nothing at all.

#include <string>
#include <vector>

namespace server::console {

struct PhonePreview {
    enum class Kind {
        nothing,   // no text and no recipe: the phone shows nothing
        alert,     // the text, with one button
        question,  // the text, with "Go to Recipe" and "Close"
        opensRecipe, // no text: the recipe opens at once
    };

    Kind kind = Kind::nothing;
    std::string heading;
    std::string text;
    std::vector<std::string> buttons;
    // The recipe's name as the app receives it, when the message opens one.
    std::string recipe;

    static const char* kindName(Kind kind);
};

} // namespace server::console
