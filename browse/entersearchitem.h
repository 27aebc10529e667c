#pragma once
// The search box: one search text, a recipe name or an ingredient, sent to
// the server's name-or-ingredient search. The search closes the box when it
// ends, found or not; while it runs the box's search button is disabled and
// says so.
//
// Every widget is optional: an operation skips one the layout does not give.

#include "platform/ui/SceneComponent.h"

#include <string>

namespace platform::ui {
class Button;
class SceneObject;
class Text;
class TextInput;
} // namespace platform::ui

namespace brazzly {

class entersearchitem : public platform::ui::SceneComponent {
public:
    // The search text, the button that starts the search, its label and the
    // visible box (layout data).
    platform::ui::TextInput* _enteritemINPUT = nullptr;
    platform::ui::Button* _searchBTN = nullptr;
    platform::ui::Text* _searchTXT = nullptr;
    platform::ui::SceneObject* _hideme = nullptr;
    bool open = false;

    void awake() override;
    bool runOperation(std::string_view name) override;

    void Open();
    // Also the end of every search.
    void Close();
    void ClearPlaceholder();
    void clearInput();
    // Bound to the search button.
    void makeSearchListCombos();
    void GetCombination();

    // What the search sends for an input: lower case, no white space around.
    static std::string searchTextOf(const std::string& input);

    std::unique_ptr<platform::ui::SceneComponent> clone() const override { return nullptr; }

private:
    std::string inputText() const;
    void setInputText(std::string text);
};

} // namespace brazzly
