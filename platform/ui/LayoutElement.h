#pragma once
// Overrides what an object asks of the stack it sits in: minimum, preferred
// and flexible width and height (a negative value leaves that one to the
// object's content), or leaves the object out of the stack altogether.

#include "platform/ui/SceneComponent.h"
#include "platform/ui/SceneObject.h"

namespace platform::ui {

class LayoutElement : public SceneComponent {
public:
    static constexpr float unset = -1;

    float minWidth() const { return m_min[0]; }
    float minHeight() const { return m_min[1]; }
    float preferredWidth() const { return m_preferred[0]; }
    float preferredHeight() const { return m_preferred[1]; }
    float flexibleWidth() const { return m_flexible[0]; }
    float flexibleHeight() const { return m_flexible[1]; }
    void setMinWidth(float width) { setLaidOut(m_min[0], width); }
    void setMinHeight(float height) { setLaidOut(m_min[1], height); }
    void setPreferredWidth(float width) { setLaidOut(m_preferred[0], width); }
    void setPreferredHeight(float height) { setLaidOut(m_preferred[1], height); }
    void setFlexibleWidth(float width) { setLaidOut(m_flexible[0], width); }
    void setFlexibleHeight(float height) { setLaidOut(m_flexible[1], height); }

    // By axis: 0 width, 1 height.
    float min(int axis) const { return m_min[axis]; }
    float preferred(int axis) const { return m_preferred[axis]; }
    float flexible(int axis) const { return m_flexible[axis]; }

    bool ignoresLayout() const { return m_ignoreLayout; }
    void setIgnoreLayout(bool ignore)
    {
        setLaidOut(m_ignoreLayout, ignore);
        // The parent's stack takes it in or leaves it out.
        if (object() && object()->parent())
            object()->parent()->markLayoutDirty();
    }

    std::unique_ptr<SceneComponent> clone() const override { return std::make_unique<LayoutElement>(*this); }

private:
    float m_min[2] = {unset, unset};
    float m_preferred[2] = {unset, unset};
    float m_flexible[2] = {unset, unset};
    bool m_ignoreLayout = false;
};

} // namespace platform::ui
