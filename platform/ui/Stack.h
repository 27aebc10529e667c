#pragma once
// Places an object's children one after another, top to bottom
// (VerticalStack) or left to right (HorizontalStack), in sibling order, with
// padding inside the edges and spacing between them. Inactive children and
// children whose LayoutElement ignores layout are left where they are.
//
// Along each axis a stack may control its children's size (then each child
// gets its minimum, preferred or flexible size from its LayoutElement and
// content, as room allows) or only their position (then a child keeps its
// size delta). Force-expand gives every child a flexible share of at least 1,
// so spare room is spread over the children. Child alignment places the
// children when they do not fill the stack.
//
// The stack also tells its own parent what it needs: the sum of its
// children's sizes along the stacking axis, the largest across it.

#include "platform/ui/Alignment.h"
#include "platform/ui/LayoutSizes.h"
#include "platform/ui/Padding.h"
#include "platform/ui/SceneComponent.h"

namespace platform::ui {

class Stack : public SceneComponent {
public:
    Padding padding() const { return m_padding; }
    void setPadding(Padding padding) { setLaidOut(m_padding, padding); }
    float spacing() const { return m_spacing; }
    void setSpacing(float spacing) { setLaidOut(m_spacing, spacing); }
    Alignment childAlignment() const { return m_alignment; }
    void setChildAlignment(Alignment alignment) { setLaidOut(m_alignment, alignment); }

    bool controlsChildWidth() const { return m_controlSize[0]; }
    bool controlsChildHeight() const { return m_controlSize[1]; }
    void setControlChildWidth(bool control);
    void setControlChildHeight(bool control) { setLaidOut(m_controlSize[1], control); }
    bool forcesChildWidthExpand() const { return m_forceExpand[0]; }
    bool forcesChildHeightExpand() const { return m_forceExpand[1]; }
    void setChildForceExpandWidth(bool expand) { setLaidOut(m_forceExpand[0], expand); }
    void setChildForceExpandHeight(bool expand) { setLaidOut(m_forceExpand[1], expand); }

    // 1 for a vertical stack, 0 for a horizontal one.
    int stackingAxis() const { return m_axis; }

    // --- For the layout pass ---------------------------------------------------
    // What the stack needs on `axis`, from its children's sizes (measured
    // first).
    LayoutSizes measure(int axis, const SceneObject& self);
    // Sets the children's rectangles on `axis` inside `self`, whose size on
    // that axis is known.
    void placeChildren(int axis, SceneObject& self) const;

    static bool takesPartInLayout(const SceneObject& child);

protected:
    explicit Stack(int axis) : m_axis(axis) {}

private:
    LayoutSizes childSizes(const SceneObject& child, int axis) const;
    float startOffset(int axis, float size, float requiredWithoutPadding) const;
    static void placeChild(SceneObject& child, int axis, float parentSize, float fromStart, float size);

    int m_axis;
    Padding m_padding;
    float m_spacing = 0;
    Alignment m_alignment = Alignment::UpperLeft;
    bool m_controlSize[2] = {false, false};
    bool m_forceExpand[2] = {true, true};
    // The children's totals from the last measure, before any LayoutElement
    // of the stack's own object changes what the parent sees.
    LayoutSizes m_totals[2];
};

} // namespace platform::ui
