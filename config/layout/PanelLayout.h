#pragma once
// The fifteen panels, ids 0 to 14, inside the main content area. Every panel
// waits off screen to the right, past the widest canvas the screen gives
// (the home panel, a menu drawer, to the left), until the navigation shows
// it; shown, each fills the content area.

#include <vector>

namespace platform::ui {
class SceneObject;
class Text;
} // namespace platform::ui

namespace brazzly {

class dinevoPanel;
class login;

class PanelLayout {
public:
    struct Panels {
        // Indexed by panel id.
        std::vector<dinevoPanel*> byId;
        login* accounts = nullptr;
        platform::ui::SceneObject* rateButton = nullptr;
        platform::ui::SceneObject* syncShopping = nullptr;
        platform::ui::SceneObject* searchButton = nullptr;
    };

    static Panels build(platform::ui::SceneObject& content);
};

} // namespace brazzly
