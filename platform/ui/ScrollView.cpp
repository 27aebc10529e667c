/*
 * Scrolls a content object by changing its anchored position. Drags, wheel steps and normalised
 * positions each work out a wanted position and hand it to moveContentTo, which applies it, pulls
 * it back inside the viewport and reports a real change. keepContentInBounds applies the same
 * correction from the layout pass, one axis at a time and without calling onValueChanged. Both
 * measure through bounds, which needs a content object that has a parent. The content's
 * m_scrollOwner points back here and has to be set and cleared together with m_content.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/CloneMap.h"
#include "platform/ui/SceneObject.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

void ScrollView::setContent(SceneObject* content)
{
    // Another scroll view may have claimed the old content since, so the back pointer is cleared
    // only while it still names this one.
    if (SceneObject* old = m_content.get(); old && old->m_scrollOwner == this)
        old->m_scrollOwner = nullptr;
    m_content = ObjectRef(content);
    if (content) {
        content->m_scrollOwner = this;
        content->markLayoutDirty();
    }
}

SceneObject* ScrollView::viewport() const
{
    if (SceneObject* view = m_viewport.get())
        return view;
    return object();
}

bool ScrollView::bounds(Bounds& out) const
{
    SceneObject* content = m_content.get();
    SceneObject* view = viewport();
    if (!content || !view || !content->parent())
        return false;
    SceneObject& parent = *content->parent();
    // Resolved from the current anchors, not read from rect(), so a position set a moment ago
    // counts before the next layout pass. The parent's size is still that of the last pass.
    out.content = content->anchoredRect().resolve(parent.size());
    if (view == &parent) {
        out.view = {0, 0, parent.width(), parent.height()};
    } else {
        Rect viewCanvas = view->canvasRect();
        Rect parentCanvas = parent.canvasRect();
        out.view = {viewCanvas.x - parentCanvas.x, viewCanvas.y - parentCanvas.y, viewCanvas.width, viewCanvas.height};
    }
    return true;
}

// With a view from 0 to 100, content of 300 at low edge 10 must move by -10, and at -250 its top
// is at 50, so it must move by +50. Content of 40 with pivot 1 ends up at low edge 60.
float ScrollView::correction(int axis, const Bounds& b, float pivot)
{
    float viewLow = b.view.position()[axis];
    float viewSize = b.view.size()[axis];
    float low = b.content.position()[axis];
    float size = b.content.size()[axis];
    if (size <= viewSize) {
        // Too small to scroll: sit at the start the pivot names.
        float wanted = viewLow + (viewSize - size) * pivot;
        return wanted - low;
    }
    if (low > viewLow)
        return viewLow - low;
    if (low + size < viewLow + viewSize)
        return viewLow + viewSize - (low + size);
    return 0;
}

void ScrollView::keepContentInBounds(int axis)
{
    SceneObject* content = m_content.get();
    Bounds b;
    if (!content || !bounds(b))
        return;
    float move = correction(axis, b, content->pivot()[axis]);
    if (move != 0) {
        Vec2 position = content->anchoredPosition();
        position[axis] += move;
        content->setAnchoredPosition(position);
    }
}

void ScrollView::moveContentTo(Vec2 position)
{
    SceneObject* content = m_content.get();
    if (!content)
        return;
    Vec2 before = content->anchoredPosition();
    // Applied first because bounds measures the content where it now stands; the correction is
    // then added to that same position.
    content->setAnchoredPosition(position);
    Bounds b;
    if (bounds(b)) {
        Vec2 fixed = position;
        for (int axis = 0; axis < 2; ++axis)
            fixed[axis] += correction(axis, b, content->pivot()[axis]);
        content->setAnchoredPosition(fixed);
    }
    // Compared after the correction, so pushing against an edge that is already reached does not
    // call the handler.
    if (!(content->anchoredPosition() == before))
        notify();
}

float ScrollView::normalizedAlong(int axis) const
{
    Bounds b;
    if (!bounds(b))
        return axis == 1 ? 1.0f : 0.0f;
    float viewLow = b.view.position()[axis];
    float excess = b.content.size()[axis] - b.view.size()[axis];
    if (excess <= 0)
        return axis == 1 ? 1.0f : 0.0f; // nothing to scroll: at the start
    // The same on both axes: 0 shows the content's low edge (bottom or left).
    return (viewLow - b.content.position()[axis]) / excess;
}

void ScrollView::setNormalizedAlong(int axis, float position)
{
    SceneObject* content = m_content.get();
    Bounds b;
    if (!content || !bounds(b))
        return;
    float excess = b.content.size()[axis] - b.view.size()[axis];
    if (excess <= 0)
        return;
    position = std::clamp(position, 0.0f, 1.0f);
    float viewLow = b.view.position()[axis];
    float wantedLow = viewLow - position * excess;
    Vec2 anchored = content->anchoredPosition();
    // Shifts the anchored position by the distance the low edge has to travel, so neither pivot
    // nor anchors need handling here.
    anchored[axis] += wantedLow - b.content.position()[axis];
    moveContentTo(anchored);
}

Vec2 ScrollView::normalizedPosition() const { return {normalizedAlong(0), normalizedAlong(1)}; }

void ScrollView::setNormalizedPosition(Vec2 position)
{
    // Each axis is a move of its own, so the handler can run twice, the first time with the
    // vertical position still unchanged.
    setNormalizedAlong(0, position.x);
    setNormalizedAlong(1, position.y);
}

void ScrollView::onBeginDrag(const PointerEvent& event)
{
    SceneObject* content = m_content.get();
    if (!content || !isActive())
        return;
    m_dragging = true;
    // From where the finger went down, so the content stays under it.
    m_pointerStart = event.pressPosition;
    m_contentStart = content->anchoredPosition();
}

void ScrollView::onDrag(const PointerEvent& event)
{
    SceneObject* content = m_content.get();
    if (!m_dragging || !content)
        return;
    float scale = content->scaleFactor() > 0 ? content->scaleFactor() : 1.0f;
    Vec2 moved = (event.position - m_pointerStart) / scale;
    // Counted from the start of the drag, not from the last event, so corrections at an edge do
    // not add up and the content meets the finger again on the way back. At scale 1.5, 30 pixels
    // move it 20 units.
    Vec2 position = m_contentStart;
    if (m_horizontal)
        position.x += moved.x;
    if (m_vertical)
        position.y += moved.y;
    moveContentTo(position);
}

void ScrollView::onEndDrag(const PointerEvent&) { m_dragging = false; }

void ScrollView::onWheel(const PointerEvent& event)
{
    SceneObject* content = m_content.get();
    if (!content || !isActive())
        return;
    Vec2 position = content->anchoredPosition();
    // Wheel up shows what lies above: the content moves down.
    if (m_vertical)
        position.y -= event.delta.y * m_sensitivity;
    if (m_horizontal)
        position.x += event.delta.x * m_sensitivity;
    moveContentTo(position);
}

void ScrollView::notify()
{
    if (onValueChanged) {
        // Calls a copy, so a handler that replaces or clears onValueChanged does not destroy the
        // function while it is running.
        auto handler = onValueChanged;
        handler(normalizedPosition());
    }
}

void ScrollView::onDestroy()
{
    if (SceneObject* content = m_content.get(); content && content->m_scrollOwner == this)
        content->m_scrollOwner = nullptr;
}

std::unique_ptr<SceneComponent> ScrollView::clone() const
{
    auto copy = std::make_unique<ScrollView>(*this);
    // The drag belongs to the original; without this the copy would follow onDrag without an
    // onBeginDrag of its own.
    copy->m_dragging = false;
    return copy;
}

void ScrollView::remapReferences(const CloneMap& map)
{
    // The copy must not claim the original's content: it only owns a copy.
    ObjectRef content = m_content;
    m_content.reset();
    map.remap(content);
    if (SceneObject* mapped = content.get()) {
        if (mapped->m_scrollOwner == nullptr)
            setContent(mapped);
        else
            m_content = ObjectRef(mapped); // shared with the original, which keeps it in bounds
    }
    map.remap(m_viewport);
}

} // namespace platform::ui
