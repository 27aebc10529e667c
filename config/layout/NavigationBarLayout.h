#pragma once
// The navigation bar along the bottom of the screen: six buttons, each
// running a manager operation by name, with an icon of the icon font above
// its label. Index 2 is the store.

#include <vector>

namespace platform::ui {
class Button;
class SceneObject;
class Text;
} // namespace platform::ui

namespace brazzly {

class NavigationBarLayout {
public:
    static constexpr float height = 200;
    static constexpr int iconSize = 72;

    struct Bar {
        std::vector<platform::ui::Button*> buttons;
        // The buttons' icons, which the manager colours.
        std::vector<platform::ui::Text*> icons;
    };

    static Bar build(platform::ui::SceneObject& canvas);
};

} // namespace brazzly
