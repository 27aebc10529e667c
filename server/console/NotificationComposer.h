#pragma once
// Turns an editor's draft into the message the push service sends, and
// shows what a phone will do with it. The message carries the title and
// text as its notification part and, for a recipe, the data entry
// "recipe" with the recipe's name, which is what the app opens (by name,
// through the recipe-details request). The recipe is looked up by id in
// the catalogue by the caller, so only a recipe that exists can be linked.

#include "server/console/NotificationDraft.h"
#include "server/console/PhonePreview.h"
#include "server/push/PushMessage.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace server::console {

class NotificationComposer {
public:
    struct Limits {
        // Characters.
        std::size_t longestTitle = 100;
        std::size_t longestText = 1000;
    };

    // Field name to message, as the console shows it beside the field.
    using Errors = std::map<std::string, std::string>;

    struct Composition {
        Errors errors;
        // Set when there are no errors.
        std::optional<push::PushMessage> message;
    };

    // `topics`: those the editor may choose; `recipeName`: the catalogue's
    // name of draft.recipeId, none when there is no such recipe.
    static Composition compose(const NotificationDraft& draft, const std::vector<std::string>& topics,
                               const std::optional<std::string>& recipeName, const Limits& limits);

    // What the app does on receiving the message while it runs.
    static PhonePreview preview(const push::PushMessage& message);

    static constexpr const char* recipeKey = "recipe";
    // The heading the app puts over every message it shows.
    static constexpr const char* phoneHeading = "Hello from Brazzly";
};

} // namespace server::console
