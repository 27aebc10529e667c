#pragma once
// A component told when the pointer goes down on its object (or a child
// without a handler of its own), and when that pointer goes up again. When a
// drag of another object begins, the press ends there: onPointerUp comes at
// once and no click follows.

#include "platform/ui/PointerEvent.h"

namespace platform::ui {

class PressHandler {
public:
    virtual ~PressHandler() = default;
    virtual void onPointerDown(const PointerEvent& /*event*/) {}
    virtual void onPointerUp(const PointerEvent& /*event*/) {}
};

} // namespace platform::ui
