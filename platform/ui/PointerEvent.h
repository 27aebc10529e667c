#pragma once
// What a pointer handler is told. Positions are screen pixels, origin at the
// screen's lower-left corner, y up.

#include "platform/ui/Vec2.h"

namespace platform::ui {

class SceneObject;

struct PointerEvent {
    Vec2 position;
    // Where the pointer went down.
    Vec2 pressPosition;
    // Movement since the last drag event (drags), or the wheel's amount.
    Vec2 delta;
    int pointerId = 0;
    // The object the pointer went down on (or is over, for the wheel).
    SceneObject* hitObject = nullptr;
};

} // namespace platform::ui
