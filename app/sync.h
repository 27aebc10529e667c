#pragma once
// A busy icon: turns its object about its own position, 125 degrees a
// second, clockwise on screen with the default axis.

#include "platform/ui/SceneComponent.h"

namespace platform::ui {
class SceneObject;
}

namespace brazzly {

struct SyncAxis {
    float x = 0;
    float y = 0;
    float z = 1;
};

class sync : public platform::ui::SceneComponent {
public:
    static constexpr float degreesPerSecond = 125;

    // Its own object, taken at creation.
    platform::ui::SceneObject* _transform = nullptr;
    // Only the screen axis turns a flat icon; its sign sets the direction.
    SyncAxis axis;

    void awake() override;
    void update(double deltaTime) override;

    std::unique_ptr<platform::ui::SceneComponent> clone() const override { return std::make_unique<sync>(*this); }
};

} // namespace brazzly
