#pragma once
// Where a screen object sits in its parent: the anchored rectangle.
//
// Coordinates are the parent's: origin at the parent's lower-left corner,
// y up. The anchors are fractions of the parent's size; the offsets are in
// scene units:
//   * offsetMin is the lower-left corner relative to the lower-left anchor,
//   * offsetMax is the upper-right corner relative to the upper-right anchor.
// The anchored position is where the pivot sits relative to the anchor point
// (the anchors blended by the pivot); the size delta is offsetMax - offsetMin.
// The offsets are the stored state, so offsets read back exactly as set.

#include "platform/ui/Rect.h"
#include "platform/ui/Vec2.h"

namespace platform::ui {

class AnchoredRect {
public:
    Vec2 anchorMin() const { return m_anchorMin; }
    Vec2 anchorMax() const { return m_anchorMax; }
    Vec2 offsetMin() const { return m_offsetMin; }
    Vec2 offsetMax() const { return m_offsetMax; }
    Vec2 pivot() const { return m_pivot; }

    // Changing the anchors keeps the offsets, so the rectangle follows the
    // new anchors (as a layout tool would when anchors are typed in).
    void setAnchorMin(Vec2 anchor) { m_anchorMin = anchor; }
    void setAnchorMax(Vec2 anchor) { m_anchorMax = anchor; }
    void setAnchors(Vec2 min, Vec2 max) { m_anchorMin = min; m_anchorMax = max; }
    void setOffsetMin(Vec2 offset) { m_offsetMin = offset; }
    void setOffsetMax(Vec2 offset) { m_offsetMax = offset; }

    // Changing the pivot keeps the anchored position and the size delta, so
    // the builder code can set pivot, position and size in any order.
    void setPivot(Vec2 pivot);

    Vec2 anchoredPosition() const;
    // Moves both offsets by the same amount.
    void setAnchoredPosition(Vec2 position);
    Vec2 sizeDelta() const { return m_offsetMax - m_offsetMin; }
    // Keeps the anchored position.
    void setSizeDelta(Vec2 size);

    // Places the rectangle so that, inside a parent of `parentSize`, it spans
    // [start, start + size) on `axis` (0 x, 1 y), measured from the parent's
    // lower-left corner. The anchors on that axis are kept.
    void placeAlong(int axis, float parentSize, float start, float size);

    // The rectangle inside a parent of the given size, in the parent's
    // coordinates (origin at its lower-left corner).
    Rect resolve(Vec2 parentSize) const;
    // One axis of resolve(): the start and the size.
    void resolveAlong(int axis, float parentSize, float& start, float& size) const;

    bool operator==(const AnchoredRect&) const = default;

private:
    Vec2 m_anchorMin{0.5f, 0.5f};
    Vec2 m_anchorMax{0.5f, 0.5f};
    Vec2 m_offsetMin{-50, -50};
    Vec2 m_offsetMax{50, 50};
    Vec2 m_pivot{0.5f, 0.5f};
};

} // namespace platform::ui
