#pragma once
// The navigation bar along the bottom of the screen: six buttons, each
// running a manager operation by name. Index 2 is the store.

#include <vector>

namespace platform::ui {
class Button;
class PictureView;
class SceneObject;
} // namespace platform::ui

namespace brazzly {

class NavigationBarLayout {
public:
    static constexpr float height = 200;

    struct Bar {
        std::vector<platform::ui::Button*> buttons;
        // The buttons' own pictures, which the manager colours.
        std::vector<platform::ui::PictureView*> pictures;
    };

    static Bar build(platform::ui::SceneObject& canvas);
};

} // namespace brazzly
