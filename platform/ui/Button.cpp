#include "platform/ui/Button.h"

namespace platform::ui {

void Button::click()
{
    if (isInteractable() && onClick) {
        // The handler may replace onClick; run a copy.
        auto handler = onClick;
        handler();
    }
}

void Button::onPointerDown(const PointerEvent&)
{
    if (isInteractable())
        m_pressed = true;
}

void Button::onPointerUp(const PointerEvent&) { m_pressed = false; }

void Button::onPointerClick(const PointerEvent&) { click(); }

} // namespace platform::ui
