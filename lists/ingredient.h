#pragma once
// One row of the shopping list. A row stands for every stored row of the
// same item in the same state, whatever recipe they came from: the lists
// below hold one entry per stored row merged in. Ticking the row off
// strikes its text through and writes the state of all of them at once.

#include "platform/ui/SceneComponent.h"

#include <string>
#include <vector>

namespace platform::ui {
class Button;
class Text;
class Toggle;
} // namespace platform::ui

namespace brazzly {

class ingredient : public platform::ui::SceneComponent {
public:
    // --- Layout data -------------------------------------------------------------------
    // The tick-off switch, the row text and the tap area over the text.
    platform::ui::Toggle* _crossOutTGL = nullptr;
    platform::ui::Text* _ingredient = nullptr;
    platform::ui::Button* _rowBTN = nullptr;
    // The row's remove button: marks it deleted and takes it off the screen.
    platform::ui::Button* _deleteBTN = nullptr;

    // --- The stored rows behind it -------------------------------------------------
    // _categoryID of the block the row was made in.
    int category = 0;
    // The row id of the stored row this row was made from.
    std::vector<int> id;
    // Negative for items typed by hand.
    int item = 0;
    std::vector<std::string> names;
    std::vector<std::string> plurals;
    std::vector<std::string> types;
    std::vector<std::string> optionals;
    // -1 for items typed by hand.
    std::vector<int> _recipeIDs;
    std::vector<float> values;
    // 0 to buy, 1 ticked off, 2 deleted.
    int state = 0;
    // The row text without strike-through.
    std::string _original;

    // Points the copied switch and tap area at this row.
    void awake() override;

    // The switch changed: strikes the text through or not and stores the state.
    void pressedToggle();
    // A tap on the row flips its switch.
    void toggleToggle();
    // Deletes the stored rows behind this row.
    void delteListEntry();
    // Marks the stored rows behind this row deleted; the row stays on screen
    // until the next set-up.
    void setStateDeleted();

    std::unique_ptr<platform::ui::SceneComponent> clone() const override
    {
        return std::make_unique<ingredient>(*this);
    }
    void remapReferences(const platform::ui::CloneMap& map) override;
};

} // namespace brazzly
