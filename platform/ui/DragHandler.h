#pragma once
// A component that follows drags starting on its object (or on a child
// without a drag handler of its own). A drag begins once the pointer has
// moved past the drag threshold; from then on the press is no longer a tap.

#include "platform/ui/PointerEvent.h"

namespace platform::ui {

class DragHandler {
public:
    virtual ~DragHandler() = default;
    virtual void onBeginDrag(const PointerEvent& /*event*/) {}
    virtual void onDrag(const PointerEvent& event) = 0;
    virtual void onEndDrag(const PointerEvent& /*event*/) {}
};

} // namespace platform::ui
