/*
 * Lays out child objects in a row or column in two steps per axis. measure combines the children's
 * sizes into m_totals, and placeChildren later reads those totals to share out the stack's actual
 * size, so an axis has to be measured before it is placed. Along m_axis the sizes add up; across
 * it the largest one counts and every child is placed independently. Both steps filter with
 * takesPartInLayout and read sizes through childSizes, which keeps the totals in line with what is
 * placed.
 */
#include "platform/ui/Stack.h"

#include "platform/ui/LayoutElement.h"
#include "platform/ui/SceneObject.h"

#include <algorithm>

namespace platform::ui {

namespace {

// Fraction along an axis, measured from the start edge: left, or top.
float alignmentFraction(Alignment alignment, int axis)
{
    return axis == 0 ? horizontalFraction(alignment) : verticalFraction(alignment);
}

float paddingAtStart(const Padding& padding, int axis) { return axis == 0 ? padding.left : padding.top; }

} // namespace

void Stack::setControlChildWidth(bool control)
{
    if (m_controlSize[0] == control)
        return;
    m_controlSize[0] = control;
    layoutChanged();
    // Whether a child's text is measured on one line depends on it.
    if (SceneObject* self = object()) {
        for (int i = 0; i < self->childCount(); ++i)
            self->child(i).markLayoutDirty();
    }
}

bool Stack::takesPartInLayout(const SceneObject& child)
{
    if (!child.isActiveSelf() || child.isDestroyed())
        return false;
    const LayoutElement* element = child.widgets().layoutElement;
    return !(element && element->ignoresLayout());
}

LayoutSizes Stack::childSizes(const SceneObject& child, int axis) const
{
    LayoutSizes sizes;
    if (m_controlSize[axis]) {
        sizes = child.layoutSizes(axis);
    } else {
        // A child whose size is not controlled asks for exactly the size it has, so it neither
        // shrinks nor grows.
        sizes.min = child.sizeDelta()[axis];
        sizes.preferred = sizes.min;
        sizes.flexible = 0;
    }
    // Applies to uncontrolled children too: their slot grows, while the child keeps its own size
    // inside it.
    if (m_forceExpand[axis])
        sizes.flexible = std::max(sizes.flexible, 1.0f);
    return sizes;
}

LayoutSizes Stack::measure(int axis, const SceneObject& self)
{
    LayoutSizes total;
    float pad = m_padding.total(axis);
    int count = 0;
    for (int i = 0; i < self.childCount(); ++i) {
        const SceneObject& child = self.child(i);
        if (!takesPartInLayout(child))
            continue;
        LayoutSizes s = childSizes(child, axis);
        float preferred = std::max(s.min, s.preferred);
        if (axis == m_axis) {
            total.min += s.min;
            total.preferred += preferred;
            total.flexible += s.flexible;
        } else {
            total.min = std::max(total.min, s.min);
            total.preferred = std::max(total.preferred, preferred);
            total.flexible = std::max(total.flexible, s.flexible);
        }
        ++count;
    }
    // Spacing lies only between children. Two children of 50 and 70 with spacing 10 and total
    // padding 20 need 150 along the stack, and 90 across it. Without children only the padding
    // remains.
    if (axis == m_axis && count > 1) {
        total.min += m_spacing * static_cast<float>(count - 1);
        total.preferred += m_spacing * static_cast<float>(count - 1);
    }
    total.min += pad;
    total.preferred += pad;
    m_totals[axis] = total;
    return total;
}

float Stack::startOffset(int axis, float size, float requiredWithoutPadding) const
{
    // With size 200, required 100, padding 10 on both sides and a fraction of 0.5, 80 is free and
    // the offset is 10 + 40 = 50.
    float free = size - requiredWithoutPadding - m_padding.total(axis);
    return paddingAtStart(m_padding, axis) + free * alignmentFraction(m_alignment, axis);
}

void Stack::placeChild(SceneObject& child, int axis, float parentSize, float fromStart, float size)
{
    // Anchor the child at the start edge (left, or top) of the stack.
    AnchoredRect rect = child.anchoredRect();
    Vec2 anchorMin = rect.anchorMin();
    Vec2 anchorMax = rect.anchorMax();
    float edge = axis == 0 ? 0.0f : 1.0f;
    anchorMin[axis] = edge;
    anchorMax[axis] = edge;
    rect.setAnchors(anchorMin, anchorMax);
    // Offsets run from the top but coordinates go up from the bottom: in a parent of 200, a child
    // of 50 placed 30 from the top has its low edge at 120.
    float start = axis == 0 ? fromStart : parentSize - fromStart - size;
    rect.placeAlong(axis, parentSize, start, size);
    child.setAnchoredRect(rect);
}

void Stack::placeChildren(int axis, SceneObject& self) const
{
    float size = self.size()[axis];
    float inner = size - m_padding.total(axis);
    float along = alignmentFraction(m_alignment, axis);
    bool control = m_controlSize[axis];

    if (axis != m_axis) {
        for (int i = 0; i < self.childCount(); ++i) {
            SceneObject& child = self.child(i);
            if (!takesPartInLayout(child))
                continue;
            LayoutSizes s = childSizes(child, axis);
            // With inner 100, a child of min 20 and preferred 60 gets 60, a flexible one gets 100,
            // and one of min 120 gets 120 and overflows. The inner max keeps the upper limit from
            // falling below the lower one, which std::clamp requires.
            float required = std::clamp(inner, s.min, std::max(s.min, s.flexible > 0 ? inner : s.preferred));
            float start = startOffset(axis, size, required);
            if (control) {
                placeChild(child, axis, size, start, required);
            } else {
                float own = child.sizeDelta()[axis];
                placeChild(child, axis, size, start + (required - own) * along, own);
            }
        }
        return;
    }

    const LayoutSizes& totals = m_totals[axis];
    float position = paddingAtStart(m_padding, axis);
    float flexibleShare = 0;
    float surplus = size - totals.preferred;
    if (surplus > 0) {
        // With nothing flexible, the children move as one block by the alignment. startOffset
        // subtracts the padding itself, so it is taken out of the total here.
        if (totals.flexible == 0)
            position = startOffset(axis, size, totals.preferred - m_padding.total(axis));
        else
            flexibleShare = surplus / totals.flexible;
    }
    float towardsPreferred = 0;
    // At size 150 between a total min of 100 and preferred of 200 this is 0.5, so a child of min
    // 20 and preferred 60 gets 40. Equal totals would divide by zero; 0 serves there, as no child
    // then has a gap to fill.
    if (totals.min != totals.preferred)
        towardsPreferred = std::clamp((size - totals.min) / (totals.preferred - totals.min), 0.0f, 1.0f);

    for (int i = 0; i < self.childCount(); ++i) {
        SceneObject& child = self.child(i);
        if (!takesPartInLayout(child))
            continue;
        LayoutSizes s = childSizes(child, axis);
        float preferred = std::max(s.min, s.preferred);
        float childSize = s.min + (preferred - s.min) * towardsPreferred + s.flexible * flexibleShare;
        if (control) {
            placeChild(child, axis, size, position, childSize);
        } else {
            float own = child.sizeDelta()[axis];
            placeChild(child, axis, size, position + (childSize - own) * along, own);
        }
        // Advances by the slot, not by the child's own size, so an uncontrolled child does not
        // shift the ones after it.
        position += childSize + m_spacing;
    }
}

} // namespace platform::ui
