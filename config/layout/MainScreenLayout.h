#pragma once
// The main screen, built as the app starts (build index 1): the canvas, the
// content area with the fifteen panels, the navigation bar, the search
// box's place, the onboarding's parent and template, the alerts' host and
// the managers. Components are attached with their layout data already in
// place, the managers last, so each creation step finds what it reads.

#include "config/layout/MainScreen.h"

namespace platform::ui {
class Scene;
}

namespace brazzly {

class MainScreenLayout {
public:
    static MainScreen build(platform::ui::Scene& scene);
};

} // namespace brazzly
