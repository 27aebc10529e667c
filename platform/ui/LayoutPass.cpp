/*
 * Works out the rectangle of each active object in a scene, and the area its subtree reaches. For
 * each root it measures widths from the leaves up, settles them from the root down, then does the
 * same for heights, since the height of wrapped text depends on its settled width. A last walk
 * places text lines and gathers reaches. Marks on the objects, compared with the pass number, let
 * the walks skip subtrees where nothing changed, and a walk adds marks for the later ones when it
 * finds a change.
 */
#include "platform/ui/LayoutPass.h"

#include "platform/ui/CanvasScaler.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/ProportionFitter.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Stack.h"
#include "platform/ui/Text.h"
#include "platform/ui/Transform2D.h"

#include <algorithm>

namespace platform::ui {

namespace {

// The walks pass over an inactive or destroyed object with its whole subtree, so its computed
// values stay as they were.
bool isLaidOut(const SceneObject& object) { return object.isActiveSelf() && !object.isDestroyed(); }

// Sets the object's size on `axis` in its current anchors, keeping its pivot
// where it is.
void setSizeAlong(SceneObject& object, int axis, float size, float parentSize)
{
    Vec2 sizeDelta = object.sizeDelta();
    // The anchors already give a share of the parent, and sizeDelta holds the rest. For a size of
    // 300 in a parent of 400, anchors 0 and 1 give 300 - 400 = -100, while anchors that coincide
    // give 300.
    sizeDelta[axis] = size - (object.anchorMax()[axis] - object.anchorMin()[axis]) * parentSize;
    object.setSizeDelta(sizeDelta);
}

// Does anything read this text's one-line width?
bool needsUnwrappedWidth(const SceneObject& object)
{
    const SceneObject* parent = object.parent();
    const Stack* parentStack = parent ? parent->widgets().stack : nullptr;
    // Only a stack that controls child widths or a horizontal fitter uses that width, so other
    // texts are spared the extra measuring.
    if (parentStack && parentStack->controlsChildWidth())
        return true;
    const ContentSizeFitter* fitter = object.widgets().sizeFitter;
    return fitter && fitter->horizontalFit() != FitMode::Unconstrained;
}

// The rectangle around `r` once `t` has mapped it.
Rect boundsOf(const Rect& r, const Transform2D& t)
{
    Vec2 corners[4] = {t.apply({r.left(), r.bottom()}), t.apply({r.right(), r.bottom()}),
                       t.apply({r.left(), r.top()}), t.apply({r.right(), r.top()})};
    // A rotation can put any corner at any extreme, so the box starts as a point at one corner and
    // grows to take in all four.
    Rect out{corners[0].x, corners[0].y, 0, 0};
    for (const Vec2& c : corners)
        out = out.united({c.x, c.y, 0, 0});
    return out;
}

} // namespace

// A mark counts while its number is at least the current pass, so raising m_pass retires old marks
// without a walk to clear them: a mark of 7 holds in pass 7 and no longer in pass 8.
bool LayoutPass::isDirty(const SceneObject& object) const { return object.m_marks.dirty >= m_pass; }

bool LayoutPass::isMoved(const SceneObject& object) const { return object.m_marks.moved >= m_pass; }

bool LayoutPass::hasMarksBelow(const SceneObject& object) const { return object.m_marks.below >= m_pass; }

// For the rest of this pass only: what an earlier walk found out.
void LayoutPass::markNow(SceneObject& object) { object.markAt(m_pass); }

void LayoutPass::run()
{
    ++m_pass;
    ++m_counts.passes;
    Vec2 screen = m_scene.screenSize();
    for (int r = 0; r < m_scene.rootCount(); ++r) {
        SceneObject& root = m_scene.root(r);
        if (!isLaidOut(root))
            continue;
        const CanvasScaler* scaler = root.widgets().canvasScaler;
        float scale = scaler ? scaler->scaleFactorFor(screen) : 1.0f;
        // A root has no parent to resolve against, so its rectangle is the screen in canvas units:
        // a screen 1080 wide at scale 2 gives a canvas 540 wide.
        Rect canvas{0, 0, screen.x / scale, screen.y / scale};
        if (!(root.m_computed.rect == canvas) || root.m_computed.scale != scale) {
            root.m_computed.rect = canvas;
            root.m_computed.scale = scale;
            markNow(root);
            m_scene.geometryChanged();
        }
        if (!isDirty(root) && !hasMarksBelow(root))
            continue;

        // The order matters: measuring heights reads the widths that the first resolveChildren has
        // set, and finish needs both sizes settled.
        measure(root, 0);
        resolveChildren(root, 0);
        measure(root, 1);
        resolveChildren(root, 1);
        finish(root);
    }
}

// Returns whether the object's wishes on this axis changed, which is what tells a stack above to
// add up again.
bool LayoutPass::measure(SceneObject& object, int axis)
{
    if (!isDirty(object) && !hasMarksBelow(object))
        return false;
    bool childChanged = false;
    for (int i = 0; i < object.childCount(); ++i) {
        SceneObject& child = object.child(i);
        // measure runs for each active child, even after one has reported a change; stopping early
        // would leave later siblings with stale sizes.
        if (isLaidOut(child) && measure(child, axis))
            childChanged = true;
    }

    const SceneObject::Widgets& w = object.widgets();
    // A stack adds its children up, and places them again.
    if (childChanged && w.stack)
        markNow(object);
    if (!isDirty(object))
        return false;
    ++m_counts.measured;
    LayoutSizes sizes;
    if (w.stack) {
        sizes = w.stack->measure(axis, object);
    } else if (w.text) {
        if (axis == 0) {
            if (needsUnwrappedWidth(object)) {
                w.text->measureUnwrapped(m_scene.fonts());
                sizes.preferred = w.text->preferredWidth();
            }
        } else {
            // The width is the one settled in the horizontal walk down, so the lines are broken at
            // their real width.
            w.text->measureAt(m_scene.fonts(), object.width());
            sizes.preferred = w.text->preferredHeight();
        }
    }
    if (const LayoutElement* element = w.layoutElement) {
        // Zero is a real override; only a negative value leaves the content's own figure in place.
        if (element->min(axis) >= 0)
            sizes.min = element->min(axis);
        if (element->preferred(axis) >= 0)
            sizes.preferred = element->preferred(axis);
        if (element->flexible(axis) >= 0)
            sizes.flexible = element->flexible(axis);
    }
    // A preferred size never falls below the minimum: a minimum of 80 with a preferred 50 asks for
    // 80.
    sizes.preferred = std::max(sizes.preferred, sizes.min);
    bool changed = !(object.m_computed.sizes[axis] == sizes);
    object.m_computed.sizes[axis] = sizes;
    return changed;
}

void LayoutPass::resolveChildren(SceneObject& object, int axis)
{
    bool dirty = isDirty(object);
    if (!dirty && !hasMarksBelow(object))
        return;
    if (dirty) {
        // The stack must place its children before the loop below resolves their rectangles.
        if (const Stack* stack = object.widgets().stack)
            stack->placeChildren(axis, object);
    }
    float size = object.m_computed.rect.size()[axis];
    for (int i = 0; i < object.childCount(); ++i) {
        SceneObject& child = object.child(i);
        if (isLaidOut(child))
            resolve(child, axis, size);
    }
}

void LayoutPass::applySelfSizing(SceneObject& object, int axis, float parentSize)
{
    const SceneObject::Widgets& w = object.widgets();
    // The fitter goes first and the proportion second, so where both set the same axis the
    // proportion has the last word.
    if (const ContentSizeFitter* fitter = w.sizeFitter) {
        FitMode fit = fitter->fit(axis);
        const LayoutSizes& sizes = object.m_computed.sizes[axis];
        if (fit == FitMode::PreferredSize)
            setSizeAlong(object, axis, sizes.preferred, parentSize);
        else if (fit == FitMode::MinSize)
            setSizeAlong(object, axis, sizes.min, parentSize);
    }
    if (const ProportionFitter* aspect = w.aspectFitter; aspect && !aspect->isDestroyed()) {
        ProportionMode mode = aspect->mode();
        // The width is already settled when axis 1 comes round: 320 wide at a ratio of 1.6 gives a
        // height of 200. In the opposite mode the height used is still the one from before this
        // pass's vertical walk, which resolve makes up for.
        if (axis == 1 && mode == ProportionMode::WidthControlsHeight)
            setSizeAlong(object, 1, object.width() / aspect->aspectRatio(), parentSize);
        else if (axis == 0 && mode == ProportionMode::HeightControlsWidth)
            setSizeAlong(object, 0, object.height() * aspect->aspectRatio(), parentSize);
        else if (axis == 1 && (mode == ProportionMode::FitInParent || mode == ProportionMode::EnvelopeParent))
            fitToParent(object);
    }
    if (ScrollView* owner = object.m_scrollOwner; owner && owner->isActive())
        owner->keepContentInBounds(axis);
}

// Fit-in-parent and envelope-parent need both of the parent's sizes, known
// only now, in the walk down: the width is set again here, with the subtree.
void LayoutPass::fitToParent(SceneObject& object)
{
    const ProportionFitter& aspect = *object.widgets().aspectFitter;
    const SceneObject* parent = object.parent();
    if (!parent)
        return;
    Vec2 room = parent->size();
    float ratio = aspect.aspectRatio();
    // In a room of 400 by 200 with ratio 1, `wider` is true: fitting gives 200 by 200, enveloping
    // 400 by 400. The test on room.y avoids dividing by a zero height.
    bool wider = room.y > 0 && room.x / room.y > ratio;
    bool fit = aspect.mode() == ProportionMode::FitInParent;
    Vec2 size = (wider == fit) ? Vec2{room.y * ratio, room.y} : Vec2{room.x, room.x / ratio};
    object.setAnchors({0, 0}, {1, 1});
    // With anchors spanning the whole parent, sizeDelta is the difference from the room, here -200
    // by 0 when fitting.
    object.setSizeDelta(size - room);
    object.setAnchoredPosition({0, 0});
    // This does not loop, because applySelfSizing calls fitToParent only on axis 1 and this call
    // is for axis 0.
    resolve(object, 0, room.x);
}

void LayoutPass::resolve(SceneObject& object, int axis, float parentSize)
{
    bool dirty = isDirty(object);
    bool newRoom = object.m_marks.parentSize[axis] != parentSize;
    if (!dirty && !newRoom && !isMoved(object)) {
        // Its rectangle stands; something further down may not.
        if (hasMarksBelow(object))
            resolveChildren(object, axis);
        return;
    }
    // A new parent size can stretch the object through its anchors, so it is treated as dirty even
    // though nobody marked it.
    if (newRoom && !dirty) {
        markNow(object);
        dirty = true;
    }
    ++m_counts.resolved;
    object.m_marks.parentSize[axis] = parentSize;
    applySelfSizing(object, axis, parentSize);
    float start = 0;
    float size = 0;
    object.anchoredRect().resolveAlong(axis, parentSize, start, size);
    Rect& rect = object.m_computed.rect;
    float& rectStart = axis == 0 ? rect.x : rect.y;
    float& rectSize = axis == 0 ? rect.width : rect.height;
    if (rectStart != start || rectSize != size) {
        // Children sit relative to this object's corner, so a mere move leaves them alone; only a
        // new size makes them be laid out again.
        if (rectSize != size && !isDirty(object))
            markNow(object);
        // Its width from its height is worked out again in the next pass.
        const ProportionFitter* aspect = object.widgets().aspectFitter;
        // If the height grows from 100 to 150 at ratio 2, the width stays 200 in this pass and
        // becomes 300 in the next. Asking only on a change of height lets the passes settle.
        if (axis == 1 && rectSize != size && aspect && aspect->mode() == ProportionMode::HeightControlsWidth)
            object.markLayoutDirty();
        rectStart = start;
        rectSize = size;
        m_scene.geometryChanged();
    }
    // Comes after the rectangle is stored, because resolveChildren reads the new size from it.
    resolveChildren(object, axis);
}

// Returns whether the object's reach in its parent changed, so that parents gather their own reach
// again only when needed.
bool LayoutPass::finish(SceneObject& object)
{
    bool dirty = isDirty(object);
    if (dirty) {
        if (Text* text = object.widgets().text) {
            ++m_counts.placed;
            text->placeLines(object.m_computed.rect.size());
        }
    }
    bool below = hasMarksBelow(object);
    if (!dirty && !below && !isMoved(object))
        return false;
    bool childMoved = false;
    if (dirty || below) {
        for (int i = 0; i < object.childCount(); ++i) {
            SceneObject& child = object.child(i);
            if (isLaidOut(child) && finish(child))
                childMoved = true;
        }
    }
    Rect before = object.m_computed.reachInParent;
    // An object that only moved keeps its reach, which is in its own coordinates; just the box in
    // its parent is worked out again below.
    if (dirty || childMoved)
        updateReach(object);
    SceneObject::Computed& c = object.m_computed;
    Transform2D local = Transform2D::translation(c.rect.position());
    // The rotation applies first and the translation after it. A pivot of 0.5, 0.5 on a 200 by 100
    // object turns it about 100, 50.
    if (object.rotation() != 0)
        local = local * Transform2D::rotationAbout(c.rect.size().scaledBy(object.pivot()), object.rotation());
    // Hit tests use this box to pass over whole subtrees, so it must cover everything below the
    // object, rotated or not.
    c.reachInParent = boundsOf(c.reach, local);
    return !(c.reachInParent == before);
}

void LayoutPass::updateReach(SceneObject& object)
{
    SceneObject::Computed& c = object.m_computed;
    // Starts from the object's own rectangle and relies on the children being finished first. Clip
    // masks do not shrink the reach; hitIn checks them itself.
    Rect reach{0, 0, c.rect.width, c.rect.height};
    for (int i = 0; i < object.childCount(); ++i) {
        const SceneObject& child = object.child(i);
        if (isLaidOut(child))
            reach = reach.united(child.m_computed.reachInParent);
    }
    c.reach = reach;
}

} // namespace platform::ui
