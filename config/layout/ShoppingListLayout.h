#pragma once
// The shopping-list panel (id 2): a row of list buttons under the title, the
// list of category blocks and rows, and the entry box for an item typed by
// hand, over the list while it is open.

namespace platform::ui {
class SceneObject;
}

namespace brazzly {

class dvPanelShopping;

class ShoppingListLayout {
public:
    static dvPanelShopping& build(platform::ui::SceneObject& content);
};

} // namespace brazzly
