/*
 * Checks an editor's draft, builds the push message from it, and works out what a phone shows for
 * a message. compose() gathers the faults of all fields in one pass and makes a message only when
 * there are none. preview() needs nothing but a message, so it also accepts one that compose() did
 * not make. The two meet in the recipeKey data entry, which one writes and the other searches for.
 */
#include "server/console/NotificationComposer.h"

#include "server/accounts/AccountFieldRules.h"
#include "server/push/PushService.h"

#include <algorithm>
#include <string_view>

namespace server::console {

namespace {

using accounts::AccountFieldRules;

// The result is a view into the argument, so it must not outlive that string; compose() copies it
// at once.
std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Clean text, with line breaks allowed between clean lines.
bool isCleanLines(std::string_view text)
{
    // For "a\r\nb" the first line is "a\r", checked as "a"; the next search starts at 3, finds no
    // break, and "b" is checked as the last line.
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!AccountFieldRules::isCleanText(line))
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

} // namespace

NotificationComposer::Composition NotificationComposer::compose(const NotificationDraft& draft,
                                                                const std::vector<std::string>& topics,
                                                                const std::optional<std::string>& recipeName,
                                                                const Limits& limits)
{
    Composition result;
    Errors& errors = result.errors;
    // The trimmed copies are both checked and sent, so surrounding blanks never count towards a
    // limit.
    const std::string title(trimmed(draft.title));
    const std::string text(trimmed(draft.text));
    // The first check that fails gives the field its one message, while faults in different fields
    // are reported together.
    if (title.empty())
        errors["title"] = "Give the notification a title.";
    else if (!AccountFieldRules::isCleanText(title))
        errors["title"] = "The title must be one line of plain text.";
    else if (AccountFieldRules::characterCount(title) > limits.longestTitle)
        errors["title"] = "The title is at most " + std::to_string(limits.longestTitle) + " characters.";

    if (!isCleanLines(text))
        errors["text"] = "The text must be plain text.";
    else if (AccountFieldRules::characterCount(text) > limits.longestText)
        errors["text"] = "The text is at most " + std::to_string(limits.longestText) + " characters.";
    else if (text.empty() && !draft.recipeId)
        errors["text"] = "Without a text or a recipe the phone shows nothing.";

    // Being on offer is not enough: the name must also pass the push service's own rule for topic
    // names.
    if (std::find(topics.begin(), topics.end(), draft.topic) == topics.end() ||
        !push::PushService::isTopicName(draft.topic))
        errors["topic"] = "Choose one of the app's topics.";

    // The app opens a recipe by its name, so an id without a name in the catalogue, or with a
    // blank one, is refused.
    if (draft.recipeId && (!recipeName || trimmed(*recipeName).empty()))
        errors["recipe"] = "Choose a recipe from the list.";

    if (!errors.empty())
        return result;
    push::PushMessage message;
    message.topic = draft.topic;
    message.notification = push::PushNotification{title, text};
    if (draft.recipeId)
        message.data.emplace_back(recipeKey, *recipeName);
    result.message = std::move(message);
    return result;
}

PhonePreview NotificationComposer::preview(const push::PushMessage& message)
{
    // As the app's message listener decides, entry by entry; the console
    // sends at most the one "recipe" entry.
    PhonePreview shown;
    // A message without a notification part is treated like one with an empty text.
    const std::string text = message.notification ? message.notification->body : std::string();
    auto recipe = std::find_if(message.data.begin(), message.data.end(),
                               [](const auto& entry) { return entry.first == recipeKey; });
    if (recipe != message.data.end())
        shown.recipe = std::string(trimmed(recipe->second));
    if (!text.empty()) {
        shown.heading = phoneHeading;
        shown.text = text;
        // The presence of the entry decides here, even if its name is blank; without a text, a
        // non-blank name is needed for anything to open.
        if (recipe != message.data.end()) {
            shown.kind = PhonePreview::Kind::question;
            shown.buttons = {"Go to Recipe", "Close"};
        } else {
            shown.kind = PhonePreview::Kind::alert;
            shown.buttons = {"Ok"};
        }
    } else if (!shown.recipe.empty()) {
        shown.kind = PhonePreview::Kind::opensRecipe;
    }
    return shown;
}

} // namespace server::console
