#pragma once
// Opens web pages in the in-app browser.
//
// FIXME: opening pages is not built yet; only the members exist.

#include "platform/ui/SceneComponent.h"

#include <string>

namespace platform::ui {
class SceneObject;
}

namespace brazzly {

class BrowserOpener : public platform::ui::SceneComponent {
public:
    // The page the next opening shows.
    std::string pageToOpen;
    // Shown while a page opens (layout data, optional).
    platform::ui::SceneObject* _loading = nullptr;

    void awake() override;
};

} // namespace brazzly
