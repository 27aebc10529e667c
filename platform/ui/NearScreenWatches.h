#pragma once
// Step sequences that wait for an object to come near the screen, as a
// list's cells do before they load their pictures: the object's pivot
// within `margin` pixels below or above the screen.
//
// The watches are looked at only after a layout pass that moved something,
// and then only along the subtrees that reach into the band around the
// screen (SceneObject::reachInParent); the waiting sequences are set aside
// until then (Signal). Cells far off screen cost nothing while they wait,
// however long the list.

#include "platform/runtime/Signal.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform::ui {

class Scene;
class SceneObject;

class NearScreenWatches {
public:
    explicit NearScreenWatches(Scene& scene) : m_scene(scene) {}

    // Raised once the object is near the screen; at once when it is already.
    Signal watch(SceneObject& object, float margin);
    // Raised once the object is farther than `margin` from the screen; at
    // once when it is already. Only objects in the band wait this way (a
    // cell holding a picture), so each is looked at directly.
    Signal watchFar(SceneObject& object, float margin);
    // After a layout pass.
    void check();
    // The object goes away: its watches with it.
    void forget(const SceneObject& object);

    std::size_t waitingObjects() const { return m_watches.size() + m_farWatches.size(); }
    // Objects the checks have looked at, for tests.
    std::uint64_t visits() const { return m_visits; }

private:
    struct Watch {
        float margin = 0;
        Signal near;
    };

    bool isNear(const SceneObject& object, float margin) const;
    void visit(SceneObject& object, float bandBottom, float bandTop);
    void wakeThoseNear(SceneObject& object);
    void wakeThoseFar();

    Scene& m_scene;
    std::unordered_map<const SceneObject*, std::vector<Watch>> m_watches;
    std::unordered_map<const SceneObject*, std::vector<Watch>> m_farWatches;
    float m_widestMargin = 0;
    std::uint64_t m_checkedVersion = 0;
    bool m_added = false;
    std::uint64_t m_visits = 0;
};

} // namespace platform::ui
