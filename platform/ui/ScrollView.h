#pragma once
// A scrolling area: the content object moves inside the viewport (the scroll
// view's own object unless told otherwise; give it a ClipMask so what lies
// outside does not show). The content follows a drag and the wheel, and is
// kept so that it always covers the viewport; content smaller than the
// viewport sits at its start (top or left, as its pivot says).
//
// The normalised position is 0 at the bottom and 1 at the top vertically,
// 0 at the left and 1 at the right horizontally. The scroll view works from
// the geometry of the last layout pass: after changing the content, lay out
// before reading or setting it.

#include "platform/ui/DragHandler.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/Rect.h"
#include "platform/ui/SceneComponent.h"
#include "platform/ui/Vec2.h"
#include "platform/ui/WheelHandler.h"

#include <functional>

namespace platform::ui {

class ScrollView : public SceneComponent, public DragHandler, public WheelHandler {
public:
    std::function<void(Vec2 normalizedPosition)> onValueChanged;

    SceneObject* content() const { return m_content.get(); }
    void setContent(SceneObject* content);
    SceneObject* viewport() const;
    void setViewport(SceneObject* viewport) { m_viewport = ObjectRef(viewport); }

    bool scrollsHorizontally() const { return m_horizontal; }
    bool scrollsVertically() const { return m_vertical; }
    void setHorizontal(bool scrolls) { m_horizontal = scrolls; }
    void setVertical(bool scrolls) { m_vertical = scrolls; }
    // Canvas units moved per unit of wheel.
    float scrollSensitivity() const { return m_sensitivity; }
    void setScrollSensitivity(float sensitivity) { m_sensitivity = sensitivity; }

    Vec2 normalizedPosition() const;
    void setNormalizedPosition(Vec2 position);
    float verticalNormalizedPosition() const { return normalizedAlong(1); }
    void setVerticalNormalizedPosition(float position) { setNormalizedAlong(1, position); }
    float horizontalNormalizedPosition() const { return normalizedAlong(0); }
    void setHorizontalNormalizedPosition(float position) { setNormalizedAlong(0, position); }

    bool isDragging() const { return m_dragging; }

    // Pointer input. Public so that a component on a child that takes the
    // drag itself can pass it on.
    void onBeginDrag(const PointerEvent& event) override;
    void onDrag(const PointerEvent& event) override;
    void onEndDrag(const PointerEvent& event) override;
    void onWheel(const PointerEvent& event) override;

    bool receivesHits() const override { return true; }
    void onBecameInactive() override { m_dragging = false; }
    void onDestroy() override;

    // The layout pass calls this when it reaches the content on `axis`:
    // moves the content back inside its bounds.
    void keepContentInBounds(int axis);

    std::unique_ptr<SceneComponent> clone() const override;
    void remapReferences(const CloneMap& map) override;

private:
    // Viewport and content in the coordinates of the content's parent.
    struct Bounds {
        Rect view;
        Rect content;
    };
    bool bounds(Bounds& out) const;
    // How far the content must move on `axis` to be back inside its bounds.
    static float correction(int axis, const Bounds& bounds, float pivot);
    float normalizedAlong(int axis) const;
    void setNormalizedAlong(int axis, float position);
    // Moves the content to `position` (anchored), kept in bounds.
    void moveContentTo(Vec2 position);
    void notify();

    ObjectRef m_content;
    ObjectRef m_viewport;
    bool m_horizontal = false;
    bool m_vertical = true;
    float m_sensitivity = 40;
    bool m_dragging = false;
    Vec2 m_pointerStart;
    Vec2 m_contentStart;
};

} // namespace platform::ui
