#pragma once
// One category block of the shopping list: its heading. The block's rows
// are not its children but siblings after it in the same content area, so
// the whole list scrolls as one stack.

#include "platform/ui/SceneComponent.h"

#include <vector>

namespace platform::ui {
class Text;
}

namespace brazzly {

class ingredient;

class categoryItem : public platform::ui::SceneComponent {
public:
    // The server's id of the shopping category; -100 for "Other".
    int _categoryID = 0;
    // The heading: the category name in upper case (layout data).
    platform::ui::Text* _category = nullptr;
    // The rows of this block, in order.
    std::vector<ingredient*> _ingredients;

    std::unique_ptr<platform::ui::SceneComponent> clone() const override
    {
        return std::make_unique<categoryItem>(*this);
    }
    void remapReferences(const platform::ui::CloneMap& map) override;
};

} // namespace brazzly
