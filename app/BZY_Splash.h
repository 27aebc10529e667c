#pragma once
// The start screen's timer. It serves two layouts: a start screen of its own
// (fade time 0), which hands over to the main screen after the wait, and a
// start cover inside the main screen (fade time above 0), which fades out
// after the wait and is then destroyed.

#include "platform/runtime/Sequence.h"
#include "platform/ui/SceneComponent.h"

namespace platform::ui {
class FadingGroup;
}

namespace brazzly {

class BZY_Splash : public platform::ui::SceneComponent {
public:
    // Seconds the start screen stays before anything happens (layout data).
    float _waitTime = 0;
    // Seconds of the fade; 0 for none (layout data).
    float _fadeTime = 0;
    // The fading group that covers the start screen (layout data).
    platform::ui::FadingGroup* _cg = nullptr;

    void start() override;
    bool runOperation(std::string_view name) override;

    void LoadMain();
    platform::Sequence FadeSplash();

    std::unique_ptr<platform::ui::SceneComponent> clone() const override { return nullptr; }
};

} // namespace brazzly
