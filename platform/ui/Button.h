#pragma once
// A button: a tap on it runs onClick, when it is interactable. It shows as
// pressed while the pointer that went down on it is held (and no drag began).

#include "platform/ui/ClickHandler.h"
#include "platform/ui/PressHandler.h"
#include "platform/ui/Selectable.h"

#include <functional>

namespace platform::ui {

class Button : public Selectable, public PressHandler, public ClickHandler {
public:
    std::function<void()> onClick;

    bool isPressed() const { return m_pressed; }
    // Runs onClick as a tap would (nothing when not interactable).
    void click();

    void onPointerDown(const PointerEvent& event) override;
    void onPointerUp(const PointerEvent& event) override;
    void onPointerClick(const PointerEvent& event) override;
    void onBecameInactive() override { m_pressed = false; }

    // The copy keeps onClick: a template's button does what the template's did.
    std::unique_ptr<SceneComponent> clone() const override { return std::make_unique<Button>(*this); }

private:
    bool m_pressed = false;
};

} // namespace platform::ui
