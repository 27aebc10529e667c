/*
 * Wakes waiting sequences when an object's pivot enters, or leaves, a band above and below the
 * screen. Each wait is a margin and a Signal, filed under the object's address in one map for near
 * and one for far. After a layout pass, check() goes through the far waits one by one, then walks
 * the tree from the roots into subtrees that reach the band. Flags on the objects tell the walk
 * where a lookup in the near map is worth making.
 */
#include "platform/ui/NearScreenWatches.h"

#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"

#include <algorithm>

namespace platform::ui {

namespace {

bool isLaidOut(const SceneObject& object) { return object.isActiveSelf() && !object.isDestroyed(); }

// How far up the screen the child's subtree reaches: its bottom and top.
void verticalReach(const SceneObject& parent, const SceneObject& child, float& bottom, float& top)
{
    Rect r = child.reachInParent();
    // The reach is in the parent's coordinates, so the parent's transform takes it to the screen.
    // All four corners are needed: under a transform that turns or flips, any of them may end up
    // lowest or highest.
    const Transform2D& t = parent.localToScreen();
    float ys[4] = {t.apply({r.left(), r.bottom()}).y, t.apply({r.right(), r.bottom()}).y,
                   t.apply({r.left(), r.top()}).y, t.apply({r.right(), r.top()}).y};
    bottom = *std::min_element(ys, ys + 4);
    top = *std::max_element(ys, ys + 4);
}

} // namespace

bool NearScreenWatches::isNear(const SceneObject& object, float margin) const
{
    // Height alone decides. On a screen 1000 high with a margin of 200, a pivot at y from -200 to
    // 1200 is near, both ends included.
    float y = object.screenPosition().y;
    return y >= -margin && y <= m_scene.screenSize().y + margin;
}

Signal NearScreenWatches::watch(SceneObject& object, float margin)
{
    Signal near;
    // An object already near gets a raised signal and leaves no watch behind.
    if (isNear(object, margin)) {
        near.raise();
        return near;
    }
    std::vector<Watch>& watches = m_watches[&object];
    // Watches of sequences that ended (a cell emptied before it came near)
    // go as the object is watched again.
    std::erase_if(watches, [](const Watch& w) { return w.near.holders() == 1; });
    watches.push_back({margin, near});
    object.m_watchedNearScreen = true;
    // This never shrinks. A band that is too wide costs some extra visits, while one narrower than
    // some watch's margin could skip the subtree holding its object.
    m_widestMargin = std::max(m_widestMargin, margin);
    // Makes the next check run even if the geometry version has not moved since the last one.
    m_added = true;
    return near;
}

Signal NearScreenWatches::watchFar(SceneObject& object, float margin)
{
    Signal far;
    if (!isNear(object, margin)) {
        far.raise();
        return far;
    }
    std::vector<Watch>& watches = m_farWatches[&object];
    // One holder means the list's own copy is the last one, so nobody waits on the signal.
    std::erase_if(watches, [](const Watch& w) { return w.near.holders() == 1; });
    watches.push_back({margin, far});
    // The object forgets its watches as it goes, whoever waits on them.
    object.m_watchedFarFromScreen = true;
    m_added = true;
    return far;
}

void NearScreenWatches::forget(const SceneObject& object)
{
    // The maps are keyed by raw address, so an entry must not outlive its object. The signals
    // dropped here are not raised.
    m_watches.erase(&object);
    m_farWatches.erase(&object);
}

void NearScreenWatches::check()
{
    if (m_watches.empty() && m_farWatches.empty())
        return;
    std::uint64_t version = m_scene.geometryVersion();
    if (version == m_checkedVersion && !m_added)
        return;
    m_checkedVersion = version;
    m_added = false;
    // Comes before the return below, since far waits may exist without any near ones.
    wakeThoseFar();
    if (m_watches.empty())
        return;
    float bottom = -m_widestMargin;
    float top = m_scene.screenSize().y + m_widestMargin;
    for (int r = 0; r < m_scene.rootCount(); ++r) {
        SceneObject& root = m_scene.root(r);
        if (isLaidOut(root))
            visit(root, bottom, top);
    }
}

void NearScreenWatches::visit(SceneObject& object, float bandBottom, float bandTop)
{
    ++m_visits;
    if (object.m_watchedNearScreen)
        wakeThoseNear(object);
    for (int i = 0; i < object.childCount(); ++i) {
        SceneObject& child = object.child(i);
        // Watches below an inactive child stay in the map for a later check.
        if (!isLaidOut(child))
            continue;
        float bottom = 0;
        float top = 0;
        verticalReach(object, child, bottom, top);
        if (top >= bandBottom && bottom <= bandTop)
            visit(child, bandBottom, bandTop);
    }
}

void NearScreenWatches::wakeThoseFar()
{
    for (auto entry = m_farWatches.begin(); entry != m_farWatches.end();) {
        // The keys are const pointers, but the object's flag has to be cleared once its last watch
        // goes.
        SceneObject& object = const_cast<SceneObject&>(*entry->first);
        ++m_visits;
        std::erase_if(entry->second, [&](Watch& w) {
            // A sequence that ended no longer waits.
            if (w.near.holders() == 1)
                return true;
            if (isNear(object, w.margin))
                return false;
            w.near.raise();
            return true;
        });
        if (entry->second.empty()) {
            object.m_watchedFarFromScreen = false;
            entry = m_farWatches.erase(entry);
        } else {
            entry = std::next(entry);
        }
    }
}

void NearScreenWatches::wakeThoseNear(SceneObject& object)
{
    auto found = m_watches.find(&object);
    // The flag can outlast the entry, as after forget(). Clearing it spares later visits the
    // lookup.
    if (found == m_watches.end()) {
        object.m_watchedNearScreen = false;
        return;
    }
    std::vector<Watch>& watches = found->second;
    std::erase_if(watches, [&](Watch& w) {
        // The walk used the widest margin, so each watch is still tested against its own.
        if (!isNear(object, w.margin))
            return false;
        w.near.raise();
        return true;
    });
    if (watches.empty()) {
        m_watches.erase(found);
        object.m_watchedNearScreen = false;
    }
}

} // namespace platform::ui
