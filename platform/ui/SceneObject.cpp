/*
 * Keeps the tree of screen objects: who owns whom, which are active, where each ends up on screen,
 * and what the next layout pass has to visit. Edits do not lay anything out; they stamp objects
 * with the number of the next pass, and positions are read from the rectangles of the last one.
 * Changes to the tree, rotation or active flag also raise the scene's geometry version, which
 * makes cached screen transforms, opacity and clipping stale. Steps that call into components run
 * under a WalkGuard, so a destroy() asked for inside them waits until the walk ends.
 */
#include "platform/ui/SceneObject.h"

#include "platform/runtime/Component.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/UsageError.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/CloneMap.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/ProportionFitter.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneComponent.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Stack.h"
#include "platform/ui/Text.h"

#include <algorithm>

namespace platform::ui {

SceneObject::SceneObject(Scene& scene, std::string name)
    : m_scene(&scene)
    , m_name(std::move(name))
{
}

SceneObject::~SceneObject()
{
    *m_alive = false;
    // The scene's watches refer to this object, so they have to drop it before its memory goes.
    if (m_watchedNearScreen || m_watchedFarFromScreen)
        m_scene->m_nearScreen.forget(*this);
    // Children go first so that nothing below outlives what it hangs on.
    m_children.clear();
    // Components go one at a time, the last attached first, so a later one can still reach those
    // attached before it.
    while (!m_components.empty())
        m_components.pop_back();
}

std::string SceneObject::path() const
{
    std::string result = m_name;
    for (const SceneObject* at = m_parent; at; at = at->m_parent)
        result = at->m_name + "/" + result;
    return result;
}

void SceneObject::stretchToParent()
{
    // Anchors on the parent's opposite corners with zero offsets make the rectangle match the
    // parent's, and follow it when the parent changes size.
    editAnchored([](AnchoredRect& r) {
        r.setAnchors({0, 0}, {1, 1});
        r.setOffsetMin({0, 0});
        r.setOffsetMax({0, 0});
    });
}

Vec2 SceneObject::screenPosition() const
{
    // The pivot is a fraction of the size: with size 200 x 100 and pivot (0.5, 0.5) the local
    // point (100, 50) is taken to the screen.
    return localToScreen().apply(size().scaledBy(pivot()));
}

Rect SceneObject::screenRect() const
{
    // The result is the upright box around the four transformed corners, so a turned object
    // reports more or other space than its own size: 200 x 100 turned by 90 degrees gives 100 x
    // 200 at scale 1.
    const Transform2D& t = localToScreen();
    Vec2 corners[4] = {t.apply({0, 0}), t.apply({width(), 0}), t.apply({0, height()}), t.apply({width(), height()})};
    float left = corners[0].x, right = corners[0].x, bottom = corners[0].y, top = corners[0].y;
    for (const Vec2& c : corners) {
        left = std::min(left, c.x);
        right = std::max(right, c.x);
        bottom = std::min(bottom, c.y);
        top = std::max(top, c.y);
    }
    return {left, bottom, right - left, top - bottom};
}

Vec2 SceneObject::screenToLocal(Vec2 screenPoint) const
{
    return localToScreen().inverse().apply(screenPoint);
}

// Works out the transform, canvas rectangle, opacity and clip from the parent's, and keeps them
// until the scene's geometry version rises. Reading many objects at one version therefore computes
// each ancestor once. Whatever changes an input of this has to raise the version, or old values
// keep being returned.
const SceneObject::Geometry& SceneObject::geometry() const
{
    const std::uint64_t version = m_scene->geometryVersion();
    if (m_geometry.version == version)
        return m_geometry;
    Geometry g;
    g.version = version;
    const Rect& rect = m_computed.rect;
    const FadingGroup* fading = m_widgets.fadingGroup;
    const float alpha = fading ? fading->alpha() : 1.0f;
    // A root has nothing above it: its scale alone turns canvas units into pixels, and it starts
    // out unclipped.
    if (!m_parent) {
        g.toScreen = Transform2D::scale(m_computed.scale);
        g.canvas = rect;
        g.opacity = alpha;
        g.scale = m_computed.scale;
        m_geometry = g;
        return m_geometry;
    }
    const Geometry& up = m_parent->geometry();
    Transform2D local = Transform2D::translation(rect.position());
    // The turn is applied about the pivot inside the object's own rectangle, before the move to
    // its place in the parent; the other way round it would swing around the parent's origin.
    if (m_rotation != 0)
        local = local * Transform2D::rotationAbout(rect.size().scaledBy(pivot()), m_rotation);
    g.toScreen = up.toScreen * local;
    // Canvas rectangles only add up positions and ignore rotation: a parent at (100, 50) and a
    // child at (10, 20) give (110, 70).
    g.canvas = {up.canvas.x + rect.x, up.canvas.y + rect.y, rect.width, rect.height};
    // Fading multiplies down the tree: a group at 0.5 inside another at 0.5 leaves 0.25.
    g.opacity = up.opacity * alpha;
    g.scale = up.scale;
    g.clip = up.clip;
    g.clipped = up.clipped;
    // A mask clips what is below its object, not the object itself, which is why the parent's mask
    // is asked for here. Nested masks narrow each other: x from 0 to 100 and x from 50 to 150
    // leave 50 to 100.
    if (const ClipMask* mask = m_parent->m_widgets.clipMask; mask && mask->isEnabled()) {
        Rect own = m_parent->screenRect();
        g.clip = up.clipped ? up.clip.intersected(own) : own;
        g.clipped = true;
    }
    m_geometry = g;
    return m_geometry;
}

// --- What the layout pass visits ----------------------------------------------

void SceneObject::changeAnchored(const AnchoredRect& next)
{
    if (next == m_anchored)
        return;
    // Moving keeps the size: nothing inside or around needs placing again.
    bool moveOnly = next.anchorMin() == m_anchored.anchorMin() && next.anchorMax() == m_anchored.anchorMax() &&
                    next.sizeDelta() == m_anchored.sizeDelta();
    // The comparison above needs the old values, so they are replaced only after it.
    m_anchored = next;
    if (moveOnly) {
        markMovedAt(m_scene->m_layoutPass.nextPass());
        // A stack puts its children back where it places them.
        if (m_parent && m_parent->m_widgets.stack && Stack::takesPartInLayout(*this))
            m_parent->markLayoutDirty();
        return;
    }
    markLayoutDirty();
    // A stack that leaves its children's sizes alone adds them up.
    if (m_parent && m_parent->m_widgets.stack)
        m_parent->markLayoutDirty();
}

// Turning leaves the rectangle as it is, so a moved mark is enough. The version rises at once
// because the rotation feeds geometry() directly, without waiting for a layout pass.
void SceneObject::setRotation(float degrees)
{
    if (m_rotation == degrees)
        return;
    m_rotation = degrees;
    markMovedAt(m_scene->m_layoutPass.nextPass());
    m_scene->geometryChanged();
}

void SceneObject::markLayoutDirty() { markAt(m_scene->m_layoutPass.nextPass()); }

// Marks are pass numbers and are only ever raised here, so marking twice before a pass changes
// nothing.
void SceneObject::markAt(std::int64_t pass)
{
    if (m_marks.dirty < pass)
        m_marks.dirty = pass;
    markBelowUpFrom(pass);
}

void SceneObject::markMovedAt(std::int64_t pass)
{
    if (m_marks.moved < pass)
        m_marks.moved = pass;
    markBelowUpFrom(pass);
}

void SceneObject::markBelowUpFrom(std::int64_t pass)
{
    // The climb ends at the first ancestor already stamped for this pass, since whatever stamped
    // it also stamped those above. When a hundred rows of one list are marked, only the first
    // climbs to the root.
    for (SceneObject* at = m_parent; at && at->m_marks.below < pass; at = at->m_parent)
        at->m_marks.below = pass;
}

void SceneObject::markSubtreeAt(std::int64_t pass)
{
    // Every object in the subtree becomes dirty, and those with children also get the below mark,
    // so a pass coming from the top finds its way down to each.
    struct Down {
        static void mark(SceneObject& object, std::int64_t pass)
        {
            object.m_marks.dirty = std::max(object.m_marks.dirty, pass);
            if (!object.m_children.empty())
                object.m_marks.below = std::max(object.m_marks.below, pass);
            for (const auto& child : object.m_children)
                mark(*child, pass);
        }
    };
    Down::mark(*this, pass);
    markBelowUpFrom(pass);
}

void SceneObject::markParentDirty()
{
    if (m_parent)
        m_parent->markLayoutDirty();
}

// --- Active flag ---------------------------------------------------------------

void SceneObject::setActive(bool active)
{
    // Only the object's own flag is compared; under an inactive parent the change is stored and
    // takes effect when the parent becomes active.
    if (m_activeSelf == active)
        return;
    m_activeSelf = active;
    // Changed while it was left out, it is laid out whole again.
    if (active)
        markSubtreeAt(m_scene->m_layoutPass.nextPass());
    markParentDirty();
    m_scene->geometryChanged();
    Scene::WalkGuard walk(*m_scene);
    // A root has no parent to ask and counts as being under an active one.
    refreshActiveInHierarchy(m_parent ? m_parent->m_activeInHierarchy : true);
}

void SceneObject::refreshActiveInHierarchy(bool parentActive)
{
    bool now = parentActive && m_activeSelf;
    // With no change here nothing below can change either, so the whole subtree is skipped and
    // components are told only of real switches.
    if (now == m_activeInHierarchy)
        return;
    m_activeInHierarchy = now;
    for (const auto& component : m_components) {
        auto* sceneComponent = dynamic_cast<SceneComponent*>(component.get());
        if (now) {
            // The component's own host step comes first, so its sequences and state are switched
            // before the screen-level hook runs.
            component->hostActivated();
            if (sceneComponent)
                sceneComponent->onBecameActive();
        } else {
            component->hostDeactivated();
            if (sceneComponent)
                sceneComponent->onBecameInactive();
        }
    }
    // The steps above may move children; walk what was there.
    std::vector<SceneObject*> children;
    children.reserve(m_children.size());
    for (const auto& child : m_children)
        children.push_back(child.get());
    for (SceneObject* child : children) {
        // A child that a hook moved elsewhere is left to its new parent. The flag is read again
        // from the member because a hook may have switched this object meanwhile.
        if (child->m_parent == this)
            child->refreshActiveInHierarchy(m_activeInHierarchy);
    }
}

// --- The tree -----------------------------------------------------------------

SceneObject& SceneObject::root()
{
    SceneObject* at = this;
    while (at->m_parent)
        at = at->m_parent;
    return *at;
}

SceneObject* SceneObject::findChild(std::string_view name) const
{
    for (const auto& child : m_children) {
        if (child->m_name == name)
            return child.get();
    }
    return nullptr;
}

// Goes down one name at a time and takes the first child that matches. Empty names are skipped, so
// "Recipes//Title" and "/Recipes/Title" both mean "Recipes/Title", and an empty path gives this
// object.
SceneObject* SceneObject::find(std::string_view path) const
{
    const SceneObject* at = this;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (name.empty())
            continue;
        at = at->findChild(name);
        if (!at)
            return nullptr;
    }
    return const_cast<SceneObject*>(at);
}

bool SceneObject::isDescendantOf(const SceneObject& ancestor) const
{
    for (const SceneObject* at = m_parent; at; at = at->m_parent) {
        if (at == &ancestor)
            return true;
    }
    return false;
}

SceneObject& SceneObject::createChild(std::string name)
{
    std::unique_ptr<SceneObject> child(new SceneObject(*m_scene, std::move(name)));
    SceneObject& made = *child;
    // A new child has no components to tell, so the flag is set directly instead of through
    // refreshActiveInHierarchy().
    made.m_activeInHierarchy = m_activeInHierarchy;
    adopt(std::move(child), childCount());
    return made;
}

// Takes ownership and places the child at the index, held within 0 and the child count. It does
// not touch the active-in-hierarchy flag; each caller sets or refreshes that itself.
void SceneObject::adopt(std::unique_ptr<SceneObject> child, int index)
{
    // The parent link has to be there before the marks are made, because they climb through it.
    child->m_parent = this;
    index = std::clamp(index, 0, childCount());
    SceneObject& adopted = *child;
    m_children.insert(m_children.begin() + index, std::move(child));
    adopted.markSubtreeAt(m_scene->m_layoutPass.nextPass());
    markLayoutDirty();
    m_scene->geometryChanged();
}

// Returns the only owner of this object: a caller that drops the result deletes the whole subtree.
// The old parent is marked while the link to it still exists.
std::unique_ptr<SceneObject> SceneObject::detachFromParent()
{
    m_scene->geometryChanged();
    if (!m_parent)
        return m_scene->takeRoot(*this);
    m_parent->markLayoutDirty();
    auto& siblings = m_parent->m_children;
    auto found = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
    std::unique_ptr<SceneObject> owned = std::move(*found);
    siblings.erase(found);
    m_parent = nullptr;
    return owned;
}

float SceneObject::worldRotation() const
{
    float total = 0;
    for (const SceneObject* at = this; at; at = at->m_parent)
        total += at->m_rotation;
    return total;
}

void SceneObject::setParent(SceneObject* newParent, KeepWorldPosition keep)
{
    if (isDestroyed())
        return;
    // Under its own subtree the object would own itself and hang from no root.
    if (newParent == this || (newParent && newParent->isDescendantOf(*this)))
        usageError("SceneObject::setParent: \"" + path() + "\" cannot go under itself or its own child; "
                   "pick a parent outside its subtree");
    // Both are measured before detaching, since afterwards the old ancestors no longer count.
    Vec2 screenPivot = screenPosition();
    float turned = worldRotation();

    std::unique_ptr<SceneObject> owned = detachFromParent();
    if (newParent)
        newParent->adopt(std::move(owned), newParent->childCount());
    else
        m_scene->addRoot(std::move(owned), m_scene->rootCount());

    if (keep == KeepWorldPosition::Yes) {
        // Put the pivot back on the same screen point, as of the last layout.
        Vec2 parentSize = newParent ? newParent->size() : m_scene->canvasSize();
        Vec2 local = newParent ? newParent->screenToLocal(screenPivot) : screenPivot / m_scene->scaleFactor();
        // The anchored position is counted from this point, which lies between the anchors at the
        // pivot's fraction. In a parent of 200 x 100 with both anchors at (0.5, 0.5) it is (100,
        // 50), so a local point of (130, 40) becomes the position (30, -10).
        Vec2 anchorPoint = (anchorMin() + (anchorMax() - anchorMin()).scaledBy(pivot())).scaledBy(parentSize);
        setAnchoredPosition(local - anchorPoint);
        m_rotation = turned - (newParent ? newParent->worldRotation() : 0.0f);
    }
    Scene::WalkGuard walk(*m_scene);
    // The new parent may be active where the old one was not, or the reverse; components hear of
    // it only if the result differs.
    refreshActiveInHierarchy(newParent ? newParent->m_activeInHierarchy : true);
}

int SceneObject::siblingIndex() const
{
    // The list is the parent's children, or the scene's roots for a root.
    const auto& siblings = m_scene->siblingsOf(const_cast<SceneObject&>(*this));
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this)
            return static_cast<int>(i);
    }
    return -1;
}

void SceneObject::setSiblingIndex(int index)
{
    auto& siblings = m_scene->siblingsOf(*this);
    int from = siblingIndex();
    if (from < 0)
        return;
    int to = std::clamp(index, 0, static_cast<int>(siblings.size()) - 1);
    if (from != to) {
        // Order decides how a parent lays out and draws its children. A root has no parent to
        // mark, so it marks itself.
        if (m_parent)
            m_parent->markLayoutDirty();
        else
            markLayoutDirty();
    }
    // Rotating shifts only the objects between the two places and keeps their order. In A B C D,
    // moving A from 0 to 2 gives B C A D, and moving D from 3 to 1 gives A D B C.
    if (from < to)
        std::rotate(siblings.begin() + from, siblings.begin() + from + 1, siblings.begin() + to + 1);
    else if (to < from)
        std::rotate(siblings.begin() + to, siblings.begin() + from, siblings.begin() + from + 1);
}

void SceneObject::setAsLastSibling()
{
    setSiblingIndex(static_cast<int>(m_scene->siblingsOf(*this).size()) - 1);
}

// --- Copies ---------------------------------------------------------------------

SceneObject& SceneObject::clone(SceneObject* parent) const
{
    Scene::WalkGuard walk(*m_scene);
    CloneMap map;
    std::vector<SceneComponent*> made;
    std::unique_ptr<SceneObject> copy(new SceneObject(*m_scene, m_name));
    SceneObject& result = *copy;
    cloneInto(result, map, made);
    // This waits until the map is complete, because a component may point at an object copied
    // after it.
    for (SceneComponent* component : made)
        component->remapReferences(map);

    if (parent)
        parent->adopt(std::move(copy), parent->childCount());
    else
        m_scene->addRoot(std::move(copy), m_scene->rootCount());
    // The copy is new: set its flags without telling anyone.
    struct Flags {
        static void set(SceneObject& object, bool parentActive)
        {
            object.m_activeInHierarchy = parentActive && object.m_activeSelf;
            for (const auto& child : object.m_children)
                set(*child, object.m_activeInHierarchy);
        }
    };
    Flags::set(result, parent ? parent->m_activeInHierarchy : true);

    // Awake comes last and in copying order, an object's components before those of its children.
    // The guard above keeps the pointers in the list valid if one of them asks for a destroy.
    for (SceneComponent* component : made)
        component->awake();
    return result;
}

void SceneObject::cloneInto(SceneObject& copy, CloneMap& map, std::vector<SceneComponent*>& made) const
{
    map.add(*this, copy);
    copy.m_anchored = m_anchored;
    copy.m_rotation = m_rotation;
    copy.m_activeSelf = m_activeSelf;
    // The copy starts with the original's last computed rectangle, so it has usable values until a
    // pass lays it out.
    copy.m_computed = m_computed;
    copy.m_components.reserve(m_components.size());
    bool everyOneCopied = true;
    for (const auto& component : m_components) {
        auto* original = dynamic_cast<const SceneComponent*>(component.get());
        std::unique_ptr<SceneComponent> duplicate = original ? original->clone() : nullptr;
        if (!duplicate) {
            debugLog("ui: " + component->debugName() + " on \"" + path() + "\" was not copied: it has no clone()");
            everyOneCopied = false;
            continue;
        }
        map.add(*component, *duplicate);
        // The host and object are set now, but awake() is left to clone(), once the whole subtree
        // is ready.
        duplicate->setHost(&copy);
        duplicate->m_object = &copy;
        made.push_back(duplicate.get());
        copy.m_components.push_back(std::move(duplicate));
    }
    copyWidgetsInto(copy, everyOneCopied);
    for (const auto& child : m_children) {
        std::unique_ptr<SceneObject> childCopy(new SceneObject(*m_scene, child->m_name));
        SceneObject& madeChild = *childCopy;
        copy.adopt(std::move(childCopy), copy.childCount());
        child->cloneInto(madeChild, map, made);
    }
}

// --- Destroying ---------------------------------------------------------------------

void SceneObject::destroy()
{
    if (isDestroyed())
        return;
    m_scene->requestDestroy(*this);
}

// Flags the whole subtree as gone without running any component's destroy step or freeing memory.
void SceneObject::markDestroyed()
{
    m_destroyed = true;
    *m_alive = false;
    for (const auto& child : m_children)
        child->markDestroyed();
}

void SceneObject::runDestroySteps()
{
    // Destroy steps may change the list of children, so a copy of it is walked. Children finish
    // before their parent's components, which can still be used from below.
    std::vector<SceneObject*> children;
    for (const auto& child : m_children)
        children.push_back(child.get());
    for (SceneObject* child : children)
        child->runDestroySteps();
    // Runs from the last component to the first, and checks the index again because a step may
    // have shortened the list.
    for (std::size_t i = m_components.size(); i-- > 0;) {
        if (i < m_components.size())
            m_components[i]->destroy();
    }
}

// --- Components ---------------------------------------------------------------------

void SceneObject::attach(std::unique_ptr<Component> component)
{
    Component& attached = *component;
    // The host, object and widget slots are filled before awake(), so the component can use its
    // object from there. The reference stays good after the move, which hands over only the
    // pointer.
    attached.setHost(this);
    if (auto* sceneComponent = dynamic_cast<SceneComponent*>(&attached))
        sceneComponent->m_object = this;
    noteWidget(attached);
    m_components.push_back(std::move(component));
    Scene::WalkGuard walk(*m_scene);
    attached.awake();
}

void SceneObject::copyWidgetsInto(SceneObject& copy, bool everyOneCopied) const
{
    // One component left out shifts the rest: if the second of three is missing, the third sits at
    // index 1 in the copy. Places no longer match, so the types are asked for instead.
    if (!everyOneCopied) {
        for (const auto& component : copy.m_components)
            copy.noteWidget(*component);
        return;
    }
    // Each widget of the copy is the copy of the original's: the components
    // sit at the same places, so no type has to be asked for again (ten
    // casts a component add up over a list's hundreds of rows).
    auto same = [&](auto* original, auto*& slot) {
        using Slot = std::remove_reference_t<decltype(*slot)>;
        slot = nullptr;
        if (!original)
            return;
        for (std::size_t i = 0; i < m_components.size(); ++i) {
            if (m_components[i].get() == static_cast<const Component*>(original)) {
                // This cast is unchecked and counts on clone() returning the same type as its
                // original.
                slot = static_cast<Slot*>(copy.m_components[i].get());
                return;
            }
        }
    };
    const Widgets& from = m_widgets;
    Widgets& to = copy.m_widgets;
    same(from.text, to.text);
    same(from.picture, to.picture);
    same(from.layoutElement, to.layoutElement);
    same(from.stack, to.stack);
    same(from.sizeFitter, to.sizeFitter);
    same(from.aspectFitter, to.aspectFitter);
    same(from.scrollView, to.scrollView);
    same(from.clipMask, to.clipMask);
    same(from.fadingGroup, to.fadingGroup);
    same(from.canvasScaler, to.canvasScaler);
}

void SceneObject::noteWidget(Component& component)
{
    markLayoutDirty();
    m_scene->geometryChanged();
    Widgets& w = m_widgets;
    auto note = [&component](auto*& slot) {
        using Slot = std::remove_reference_t<decltype(*slot)>;
        // The first component of a type keeps the slot; a later one of the same type is still
        // attached but not noted here.
        if (!slot)
            slot = dynamic_cast<Slot*>(&component);
    };
    note(w.text);
    note(w.picture);
    note(w.layoutElement);
    note(w.stack);
    note(w.sizeFitter);
    note(w.aspectFitter);
    note(w.scrollView);
    note(w.clipMask);
    note(w.fadingGroup);
    note(w.canvasScaler);
}

bool SceneObject::receivesHits() const
{
    for (const auto& component : m_components) {
        auto* sceneComponent = dynamic_cast<const SceneComponent*>(component.get());
        // A destroyed component can still be in the list, so it is passed over and no longer stops
        // the pointer.
        if (sceneComponent && !sceneComponent->isDestroyed() && sceneComponent->receivesHits())
            return true;
    }
    return false;
}

} // namespace platform::ui
