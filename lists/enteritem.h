#pragma once
// The entry box of the shopping list, for an item typed by hand: its name
// and the category to file it under. The panel saves and closes it.

#include "platform/ui/SceneComponent.h"

namespace platform::ui {
class Dropdown;
class Text;
class TextInput;
} // namespace platform::ui

namespace brazzly {

class enteritem : public platform::ui::SceneComponent {
public:
    // Layout data: the item name, the category choice (the panel's
    // _categoryList, the same dropdown) and the label showing the choice.
    platform::ui::TextInput* _enteritemINPUT = nullptr;
    platform::ui::Dropdown* _categoryDD = nullptr;
    platform::ui::Text* _dropdowntxt = nullptr;

    // Copies each new choice to the label.
    void awake() override;

    void showDropdownlist();
    void updateDropdownTXT();
    void clearInput();

    std::unique_ptr<platform::ui::SceneComponent> clone() const override { return nullptr; }
};

} // namespace brazzly
