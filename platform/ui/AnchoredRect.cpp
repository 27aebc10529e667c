/*
 * Converts between the stored corner offsets and the derived views of them: pivot position, size
 * and resolved rectangle. Setters rewrite the offsets to keep the other derived values.
 */
#include "platform/ui/AnchoredRect.h"

namespace platform::ui {

Vec2 AnchoredRect::anchoredPosition() const
{
    // With the default offsets of -50 and 50 and pivot 0.5, this gives -50 + 100 * 0.5 = 0.
    return m_offsetMin + sizeDelta().scaledBy(m_pivot);
}

void AnchoredRect::setAnchoredPosition(Vec2 position)
{
    Vec2 delta = position - anchoredPosition();
    m_offsetMin += delta;
    m_offsetMax += delta;
}

void AnchoredRect::setSizeDelta(Vec2 size)
{
    Vec2 position = anchoredPosition();
    m_offsetMin = position - size.scaledBy(m_pivot);
    m_offsetMax = m_offsetMin + size;
}

void AnchoredRect::setPivot(Vec2 pivot)
{
    // Position and size must be read before the pivot changes, since the position depends on it.
    Vec2 position = anchoredPosition();
    Vec2 size = sizeDelta();
    m_pivot = pivot;
    m_offsetMin = position - size.scaledBy(m_pivot);
    m_offsetMax = m_offsetMin + size;
}

void AnchoredRect::placeAlong(int axis, float parentSize, float start, float size)
{
    // With both anchors 0.5, parent 200, start 20 and size 60, the offsets become -80 and -20.
    m_offsetMin[axis] = start - m_anchorMin[axis] * parentSize;
    m_offsetMax[axis] = start + size - m_anchorMax[axis] * parentSize;
}

void AnchoredRect::resolveAlong(int axis, float parentSize, float& start, float& size) const
{
    float low = m_anchorMin[axis] * parentSize + m_offsetMin[axis];
    float high = m_anchorMax[axis] * parentSize + m_offsetMax[axis];
    start = low;
    size = high - low;
}

Rect AnchoredRect::resolve(Vec2 parentSize) const
{
    Rect rect;
    resolveAlong(0, parentSize.x, rect.x, rect.width);
    resolveAlong(1, parentSize.y, rect.y, rect.height);
    return rect;
}

} // namespace platform::ui
