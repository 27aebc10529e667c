#pragma once
// A notification as an editor writes it in the console: a title and a
// text, the topic it goes to and, optionally, the recipe it opens.

#include <optional>
#include <string>

namespace server::console {

struct NotificationDraft {
    std::string title;
    std::string text;
    std::string topic;
    // The catalogue's id of the recipe the notification opens.
    std::optional<int> recipeId;
};

} // namespace server::console
