#pragma once
// A button that opens another recipe, linked from the recipe now shown.

#include "platform/ui/SceneComponent.h"

#include <string>

namespace platform::ui {
class Text;
}

namespace brazzly {

class linkCell : public platform::ui::SceneComponent {
public:
    // The recipe to open, and the button's label (layout data).
    std::string _recipe;
    platform::ui::Text* _buttonTXT = nullptr;

    // Bound to the button.
    void LoadRecipe();

    std::unique_ptr<platform::ui::SceneComponent> clone() const override { return std::make_unique<linkCell>(*this); }
    void remapReferences(const platform::ui::CloneMap& map) override;
};

} // namespace brazzly
