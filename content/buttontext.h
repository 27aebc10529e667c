#pragma once
// The label of a menu button: pressed, it dims for a moment, then the main
// manager runs the operation it names. Sits on the label's own object.

#include "platform/ui/Color.h"
#include "platform/ui/SceneComponent.h"

#include <string>
#include <string_view>

namespace platform::ui {
class Text;
}

namespace brazzly {

class buttontext : public platform::ui::SceneComponent {
public:
    // The label, taken from this object at creation.
    platform::ui::Text* _btText = nullptr;
    // The main manager's operation to run after a press (layout data).
    std::string _action;
    // The label's colour at creation, and while pressed.
    platform::ui::Color _btTextCOL;
    platform::ui::Color _selectedbtTextCOL;

    // How long the label stays dimmed.
    static constexpr double pressedSeconds = 0.1;

    void awake() override;
    bool runOperation(std::string_view name) override;

    // Bound to the menu button.
    void clicked();
    void reduceText();
};

} // namespace brazzly
