#pragma once
// Delivers the runtime's input to the scene: finds what the pointer is on
// and tells its handlers (PressHandler, ClickHandler, DragHandler,
// WheelHandler), and sends typed text and keys to the focused text input.
//
// * A tap: down and up on the same clickable object without a drag. The
//   click goes to the nearest object, from the one hit upwards, that has a
//   ClickHandler; presses and drags are looked up the same way.
// * A drag begins when the pointer has moved the drag threshold (pixels)
//   from where it went down, and only if something there takes drags (a
//   scroll view). From then on there is no click; a press on another object
//   (a button in the scroll view) ends at once.
// * Hits skip inactive objects, whatever lies outside a clip mask above it,
//   and subtrees under a fading group that blocks nothing. Only objects with
//   a component that receives hits take them.
// * A pointer going down anywhere but on the focused input ends its editing.

#include "platform/runtime/WeakRef.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/PointerEvent.h"
#include "platform/ui/Vec2.h"

#include <cstdint>
#include <map>

namespace platform {
struct InputEvent;
}

namespace platform::ui {

class Scene;
class SceneObject;
class TextInput;

class InputRouter {
public:
    explicit InputRouter(Scene& scene) : m_scene(scene) {}

    void handle(const InputEvent& event);

    SceneObject* hitTest(Vec2 screenPoint) const;
    // Objects hit tests have looked at since the scene was made.
    std::uint64_t hitTestVisits() const { return m_hitTestVisits; }

    float dragThreshold() const { return m_dragThreshold; }
    void setDragThreshold(float pixels) { m_dragThreshold = pixels; }

    // The text input that typed text goes to.
    TextInput* focusedInput() const;
    void focus(TextInput& input);
    // Ends the focused input's editing (its end-of-edit runs).
    void unfocus();

    // Forgets presses and focus, as a screen load does.
    void reset();

private:
    struct Press {
        Vec2 pressPosition;
        Vec2 position;
        ObjectRef hit;
        ObjectRef pressTarget;
        ObjectRef clickTarget;
        ObjectRef dragTarget;
        bool dragging = false;
        bool canClick = true;
    };

    void pointerDown(const InputEvent& event);
    void pointerMoved(const InputEvent& event);
    void pointerUp(const InputEvent& event);
    void wheel(const InputEvent& event);
    void typed(const InputEvent& event);
    void key(const InputEvent& event);
    SceneObject* hitIn(SceneObject& object, Vec2 point) const;
    mutable std::uint64_t m_hitTestVisits = 0;
    PointerEvent eventFor(const Press& press, int pointerId) const;

    Scene& m_scene;
    float m_dragThreshold = 10;
    std::map<int, Press> m_presses;
    WeakRef<TextInput> m_focused;
};

} // namespace platform::ui
