#pragma once
// What the main screen's layout made, for the app host, the shell's tours
// and tests: the single instances and the objects they were handed. Every
// pointer lives as long as the main screen.

#include <vector>

namespace platform::ui {
class Button;
class SceneObject;
} // namespace platform::ui

namespace brazzly {

class cloudManager;
class dinevoManager;
class dinevoPanel;
class dvDatabseManager;
class dvLocalDatabase;
class entersearchitem;
class login;
class SafeArea;

struct MainScreen {
    platform::ui::SceneObject* canvas = nullptr;
    dinevoManager* manager = nullptr;
    dvDatabseManager* client = nullptr;
    dvLocalDatabase* store = nullptr;
    cloudManager* cloud = nullptr;
    SafeArea* safeArea = nullptr;
    login* accounts = nullptr;
    // Indexed by panel id, 0 to 14.
    std::vector<dinevoPanel*> panels;
    // The navigation bar's buttons, by index (2 is the store).
    std::vector<platform::ui::Button*> navigationButtons;
    platform::ui::SceneObject* onboardingParent = nullptr;
    platform::ui::SceneObject* rateButton = nullptr;
    // The search box, opened from the categories' title bar.
    entersearchitem* searchBox = nullptr;
    // Where native dialogs are drawn, above everything else.
    platform::ui::SceneObject* alertsHost = nullptr;
};

} // namespace brazzly
