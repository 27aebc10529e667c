#include "app/sync.h"

#include "platform/ui/SceneObject.h"

#include <cmath>

namespace brazzly {

void sync::awake()
{
    _transform = object();
}

void sync::update(double deltaTime)
{
    if (!_transform || axis.z == 0)
        return;
    // Rotations count counter-clockwise; a turn of -125 degrees a second
    // about +z runs clockwise.
    float turn = -degreesPerSecond * static_cast<float>(deltaTime) * (axis.z > 0 ? 1.0f : -1.0f);
    _transform->setRotation(std::fmod(_transform->rotation() + turn, 360.0f));
}

} // namespace brazzly
