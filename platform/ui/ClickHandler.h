#pragma once
// A component told of a tap: the pointer went down and up on its object
// without a drag starting in between.

#include "platform/ui/PointerEvent.h"

namespace platform::ui {

class ClickHandler {
public:
    virtual ~ClickHandler() = default;
    virtual void onPointerClick(const PointerEvent& event) = 0;
};

} // namespace platform::ui
