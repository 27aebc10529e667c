#pragma once
// The base of the controls a user operates (button, toggle, dropdown, text
// input): they take pointer hits and can be made non-interactable, by their
// own flag or by a fading group above them.

#include "platform/ui/SceneComponent.h"

namespace platform::ui {

class Selectable : public SceneComponent {
public:
    // The control's own flag.
    bool interactableFlag() const { return m_interactable; }
    void setInteractable(bool interactable) { m_interactable = interactable; }
    // The flag, every fading group above agreeing, and the control active.
    bool isInteractable() const;

    bool receivesHits() const override { return true; }

private:
    bool m_interactable = true;
};

} // namespace platform::ui
