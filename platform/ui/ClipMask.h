#pragma once
// Clips the object's children to its rectangle: outside it they neither draw
// nor take pointer hits. A scroll view's viewport carries one.

#include "platform/ui/SceneComponent.h"

namespace platform::ui {

class ClipMask : public SceneComponent {
public:
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled)
    {
        if (enabled == m_enabled)
            return;
        m_enabled = enabled;
        geometryChanged();
    }

    std::unique_ptr<SceneComponent> clone() const override { return std::make_unique<ClipMask>(*this); }

private:
    bool m_enabled = true;
};

} // namespace platform::ui
