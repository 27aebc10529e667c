#pragma once
// Fits a layout entry to its text: the preferred height becomes the text's
// height plus addamount, and at least minY when minY is above 0.

#include "platform/ui/SceneComponent.h"

namespace platform::ui {
class LayoutElement;
class Text;
} // namespace platform::ui

namespace brazzly {

class resizeCellHeight : public platform::ui::SceneComponent {
public:
    platform::ui::LayoutElement* layoutElement = nullptr;
    platform::ui::Text* _text = nullptr;
    float addamount = 10;
    float minY = -1;

    // Bound to a text input's change event (layout data). Reads the text's
    // lines, so it lays the scene out first.
    void ResizeInput();

    std::unique_ptr<platform::ui::SceneComponent> clone() const override
    {
        return std::make_unique<resizeCellHeight>(*this);
    }
    void remapReferences(const platform::ui::CloneMap& map) override;
};

} // namespace brazzly
