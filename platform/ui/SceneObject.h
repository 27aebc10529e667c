#pragma once
// One object of the screen tree: a name, an anchored rectangle in its parent
// (see AnchoredRect.h; y up, origin at the parent's lower-left corner), an
// active flag, ordered children and the components it owns.
//
// * Sibling order is drawing order (later siblings draw over earlier ones)
//   and layout order (a stack places its children in this order).
// * The parent owns its children; an object keeps a raw pointer to its
//   parent. Roots belong to the Scene.
// * addComponent makes the component, attaches it and runs its creation
//   step (awake) at once. Components are destroyed with their object.
// * setActive(false) ends the step sequences of every component below
//   (their start and per-frame steps pause until the object is active again).
// * destroy() takes the object out of the tree and runs the destroy steps of
//   its subtree, children before parents; while the scene walks its tree
//   (input delivery, a copy, a layout pass) this waits until the walk ends.
//   The memory is freed at the next frame's layout step, so code still
//   running on a destroyed object does not touch freed memory.
// * What a layout pass computes (rect(), screenPosition(), ...) is as of the
//   last pass; Scene::layout() brings it up to date mid-frame.

#include "platform/runtime/ComponentHost.h"
#include "platform/ui/AnchoredRect.h"
#include "platform/ui/KeepWorldPosition.h"
#include "platform/ui/LayoutSizes.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Transform2D.h"
#include "platform/ui/Vec2.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class Component;
}

namespace platform::ui {

class ProportionFitter;
class CanvasScaler;
class ClipMask;
class CloneMap;
class ContentSizeFitter;
class FadingGroup;
class LayoutElement;
class PictureView;
class Scene;
class SceneComponent;
class ScrollView;
class Stack;
class Text;

class SceneObject final : public ComponentHost {
public:
    ~SceneObject() override;
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    Scene& scene() const { return *m_scene; }
    // Names from the root down, joined by "/": "Canvas/Panels/Recipes".
    std::string path() const;

    // --- The anchored rectangle --------------------------------------------
    const AnchoredRect& anchoredRect() const { return m_anchored; }
    void setAnchoredRect(const AnchoredRect& rect) { changeAnchored(rect); }
    Vec2 anchorMin() const { return m_anchored.anchorMin(); }
    Vec2 anchorMax() const { return m_anchored.anchorMax(); }
    void setAnchorMin(Vec2 anchor) { editAnchored([&](AnchoredRect& r) { r.setAnchorMin(anchor); }); }
    void setAnchorMax(Vec2 anchor) { editAnchored([&](AnchoredRect& r) { r.setAnchorMax(anchor); }); }
    void setAnchors(Vec2 min, Vec2 max) { editAnchored([&](AnchoredRect& r) { r.setAnchors(min, max); }); }
    Vec2 offsetMin() const { return m_anchored.offsetMin(); }
    Vec2 offsetMax() const { return m_anchored.offsetMax(); }
    void setOffsetMin(Vec2 offset) { editAnchored([&](AnchoredRect& r) { r.setOffsetMin(offset); }); }
    void setOffsetMax(Vec2 offset) { editAnchored([&](AnchoredRect& r) { r.setOffsetMax(offset); }); }
    Vec2 pivot() const { return m_anchored.pivot(); }
    void setPivot(Vec2 pivot) { editAnchored([&](AnchoredRect& r) { r.setPivot(pivot); }); }
    Vec2 anchoredPosition() const { return m_anchored.anchoredPosition(); }
    void setAnchoredPosition(Vec2 position)
    {
        editAnchored([&](AnchoredRect& r) { r.setAnchoredPosition(position); });
    }
    Vec2 sizeDelta() const { return m_anchored.sizeDelta(); }
    void setSizeDelta(Vec2 size) { editAnchored([&](AnchoredRect& r) { r.setSizeDelta(size); }); }
    // Fills the parent: anchors at its corners, no offsets.
    void stretchToParent();
    // Rotation about the screen axis, in degrees, counter-clockwise, about
    // the pivot. Drawing and hits follow it; layout does not.
    float rotation() const { return m_rotation; }
    void setRotation(float degrees);

    // --- Computed by the layout pass -----------------------------------------
    // In the parent's coordinates (origin at its lower-left corner).
    Rect rect() const { return m_computed.rect; }
    Vec2 size() const { return m_computed.rect.size(); }
    float width() const { return m_computed.rect.width; }
    float height() const { return m_computed.rect.height; }
    // The rest follows from the rectangles and the tree, worked out when
    // asked for (and kept until a rectangle, a rotation, a fading group or a
    // clipping mask changes), so that a scroll moves one object, not every
    // one it holds.
    // In the canvas (the root), ignoring rotations.
    Rect canvasRect() const { return geometry().canvas; }
    // The pivot, in screen pixels (origin at the screen's lower-left corner).
    Vec2 screenPosition() const;
    // The smallest screen rectangle (pixels) around the object.
    Rect screenRect() const;
    // Maps the object's own coordinates (origin at its lower-left corner) to
    // screen pixels.
    const Transform2D& localToScreen() const { return geometry().toScreen; }
    Vec2 screenToLocal(Vec2 screenPoint) const;
    // Opacity after every fading group above (and on) this object.
    float opacity() const { return geometry().opacity; }
    // Screen pixels where this object may draw and take hits; only
    // meaningful when isClipped().
    bool isClipped() const { return geometry().clipped; }
    Rect clipRect() const { return geometry().clip; }
    // Canvas units to screen pixels, from the canvas scaler of the root.
    float scaleFactor() const { return geometry().scale; }
    LayoutSizes layoutSizes(int axis) const { return m_computed.sizes[axis]; }
    // The rectangle around the object and everything laid out below it, in
    // the parent's coordinates (rotations included), as of the last pass.
    // Nothing outside it can draw or take a hit here, so walks that look
    // for a point or an area skip whole subtrees by it.
    Rect reachInParent() const { return m_computed.reachInParent; }

    // Something the layout reads changed on this object (its components'
    // setters call it): the next layout pass measures and places it again
    // with its children, and skips what did not change.
    void markLayoutDirty();

    // --- Active flag -----------------------------------------------------------
    void setActive(bool active);
    bool isActiveSelf() const { return m_activeSelf; }
    bool isActiveInHierarchy() const override { return m_activeInHierarchy; }

    // --- The tree --------------------------------------------------------------
    SceneObject* parent() const { return m_parent; }
    SceneObject& root();
    int childCount() const { return static_cast<int>(m_children.size()); }
    SceneObject& child(int index) const { return *m_children[static_cast<std::size_t>(index)]; }
    SceneObject* findChild(std::string_view name) const;
    // A path of child names below this object: "Panels/Recipes/Title".
    SceneObject* find(std::string_view path) const;
    bool isDescendantOf(const SceneObject& ancestor) const;

    SceneObject& createChild(std::string name);
    // Moves the object under `newParent`, as its last child; null makes it a
    // root of the scene.
    void setParent(SceneObject* newParent, KeepWorldPosition keep = KeepWorldPosition::No);
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsFirstSibling() { setSiblingIndex(0); }
    void setAsLastSibling();

    // Copies this subtree with its components (see SceneComponent.h) under
    // `parent` (null: a new root), as its last child. The copies' creation
    // steps run once the whole copy exists.
    SceneObject& clone(SceneObject* parent) const;

    void destroy();
    // Destroyed, or waiting to be destroyed at the end of the current walk.
    bool isDestroyed() const { return m_destroyed || m_destroyQueued; }
    std::shared_ptr<const bool> livenessToken() const { return m_alive; }

    // --- Components ------------------------------------------------------------
    template <class T, class... Args>
    T& addComponent(Args&&... args)
    {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& made = *component;
        attach(std::move(component));
        return made;
    }
    template <class T>
    T* getComponent() const
    {
        for (const auto& component : m_components) {
            if (auto* found = dynamic_cast<T*>(component.get()))
                return found;
        }
        return nullptr;
    }
    // On this object or the nearest parent that has one.
    template <class T>
    T* getComponentInParent() const
    {
        for (const SceneObject* at = this; at; at = at->m_parent) {
            if (T* found = at->getComponent<T>())
                return found;
        }
        return nullptr;
    }
    // On this object or the first descendant (depth first) that has one.
    template <class T>
    T* getComponentInChildren() const
    {
        if (T* found = getComponent<T>())
            return found;
        for (const auto& child : m_children) {
            if (T* found = child->getComponentInChildren<T>())
                return found;
        }
        return nullptr;
    }
    int componentCount() const { return static_cast<int>(m_components.size()); }
    Component& component(int index) const { return *m_components[static_cast<std::size_t>(index)]; }
    // Hands an already made component to this object; addComponent uses it.
    void attach(std::unique_ptr<Component> component);

    // The widgets the layout pass, the renderer and the input code look at,
    // found once when they are attached (the first of each kind counts).
    struct Widgets {
        Text* text = nullptr;
        PictureView* picture = nullptr;
        LayoutElement* layoutElement = nullptr;
        Stack* stack = nullptr;
        ContentSizeFitter* sizeFitter = nullptr;
        ProportionFitter* aspectFitter = nullptr;
        ScrollView* scrollView = nullptr;
        ClipMask* clipMask = nullptr;
        FadingGroup* fadingGroup = nullptr;
        CanvasScaler* canvasScaler = nullptr;
    };
    const Widgets& widgets() const { return m_widgets; }
    // True when some component takes pointer hits.
    bool receivesHits() const;

private:
    friend class Scene;
    friend class LayoutPass;
    friend class ScrollView;
    friend class NearScreenWatches;

    SceneObject(Scene& scene, std::string name);

    struct Computed {
        Rect rect;
        Rect reach; // in its own coordinates
        Rect reachInParent;
        float scale = 1; // roots only
        LayoutSizes sizes[2];
    };
    // What follows from the rectangles, as of `version` (Scene::geometryVersion).
    struct Geometry {
        std::uint64_t version = 0;
        Transform2D toScreen;
        Rect canvas;
        Rect clip;
        bool clipped = false;
        float opacity = 1;
        float scale = 1;
    };
    // Which layout passes must visit this object (numbers of passes; see
    // LayoutPass.h): `dirty` measures and places it and its children again,
    // `moved` only puts its own rectangle again, `below` leads the walks to
    // such objects further down.
    struct LayoutMarks {
        std::int64_t dirty = 0;
        std::int64_t moved = 0;
        std::int64_t below = 0;
        float parentSize[2] = {-1, -1};
    };

    const Geometry& geometry() const;
    void changeAnchored(const AnchoredRect& next);
    template <class Change>
    void editAnchored(Change&& change)
    {
        AnchoredRect next = m_anchored;
        change(next);
        changeAnchored(next);
    }
    void markAt(std::int64_t pass);
    void markMovedAt(std::int64_t pass);
    void markSubtreeAt(std::int64_t pass);
    void markBelowUpFrom(std::int64_t pass);
    void markParentDirty();
    std::unique_ptr<SceneObject> detachFromParent();
    void adopt(std::unique_ptr<SceneObject> child, int index);
    void refreshActiveInHierarchy(bool parentActive);
    void cloneInto(SceneObject& copy, CloneMap& map, std::vector<SceneComponent*>& made) const;
    void markDestroyed();
    void runDestroySteps();
    void noteWidget(Component& component);
    // The copy's widgets, after cloneInto has copied the components.
    void copyWidgetsInto(SceneObject& copy, bool everyOneCopied) const;
    float worldRotation() const;

    Scene* m_scene;
    std::string m_name;
    AnchoredRect m_anchored;
    float m_rotation = 0;
    bool m_activeSelf = true;
    bool m_activeInHierarchy = true;
    bool m_destroyed = false;
    bool m_destroyQueued = false;
    bool m_watchedNearScreen = false;
    bool m_watchedFarFromScreen = false;
    SceneObject* m_parent = nullptr;
    std::vector<std::unique_ptr<SceneObject>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
    Widgets m_widgets;
    // The scroll view whose content this object is, if any.
    ScrollView* m_scrollOwner = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    Computed m_computed;
    LayoutMarks m_marks;
    mutable Geometry m_geometry;
};

} // namespace platform::ui
