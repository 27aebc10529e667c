#pragma once
// Screen fitting: decides once, from the screen's proportions, whether the
// device is treated as a phone or a tablet, sets the orientation rules and
// the canvas scaling, and works out the size of a recipe cell.

#include "platform/runtime/Sequence.h"
#include "platform/ui/SceneComponent.h"

namespace platform::ui {
class CanvasScaler;
class SceneObject;
} // namespace platform::ui

namespace brazzly {

class SafeArea : public platform::ui::SceneComponent {
public:
    static SafeArea* instance;
    // The main canvas's scaler (layout data).
    platform::ui::CanvasScaler* _cs = nullptr;
    // The main content area (layout data).
    platform::ui::SceneObject* Panel = nullptr;
    int _cellWidth = 0;
    int _cellHeight = 0;
    // The device is treated as a tablet.
    bool isIPad = false;

    ~SafeArea() override;
    void awake() override;
    void start() override;
    void onDestroy() override;

    platform::Sequence StartSequence();

    // How the canvas follows a screen of this size: 0 matches its width
    // (long phones), 1 its height (shorter phones and tablets). The layout
    // asks before the component exists, so the first frame is already right.
    static float canvasMatchFor(int screenWidth, int screenHeight);
};

} // namespace brazzly
