#pragma once
// A component told of the mouse wheel (or a two-finger scroll) over its
// object; delta is the scroll amount, y positive away from the user.

#include "platform/ui/PointerEvent.h"

namespace platform::ui {

class WheelHandler {
public:
    virtual ~WheelHandler() = default;
    virtual void onWheel(const PointerEvent& event) = 0;
};

} // namespace platform::ui
