/*
 * Turns input events into calls on the components of whatever scene object they land on. A pointer
 * going down is hit-tested, and the objects that take its press, click and drag are looked up and
 * kept under its pointer id. Moves and the release go to those kept targets rather than to what
 * lies under the pointer by then, though a click also needs the release to land on its target. The
 * wheel is hit-tested afresh each time, while text and keys go to the focused input.
 */
#include "platform/ui/InputRouter.h"

#include "platform/runtime/Component.h"
#include "platform/runtime/Device.h"
#include "platform/runtime/InputEvent.h"
#include "platform/ui/ClickHandler.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/DragHandler.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/PressHandler.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/WheelHandler.h"

#include <utility>
#include <vector>

namespace platform::ui {

namespace {

// Handler interfaces such as DragHandler do not derive from Component, so the dynamic_cast goes
// sideways to an interface the component also implements. Inactive components do not count, which
// lets an event pass on to an ancestor.
template <class Handler>
bool hasHandler(const SceneObject& object)
{
    for (int i = 0; i < object.componentCount(); ++i) {
        Component& component = object.component(i);
        if (component.isActive() && dynamic_cast<Handler*>(&component))
            return true;
    }
    return false;
}

// The object, from `from` upwards, whose components take this kind of event.
template <class Handler>
SceneObject* handlerObject(SceneObject* from)
{
    for (SceneObject* at = from; at; at = at->parent()) {
        if (!at->isDestroyed() && hasHandler<Handler>(*at))
            return at;
    }
    return nullptr;
}

// Tells every handler on the object. Handlers may destroy things, so each is
// checked for life before it is called.
template <class Handler, class Call>
void tell(SceneObject* object, Call call)
{
    if (!object || object->isDestroyed())
        return;
    // The list is complete before the first call, so a handler that adds or removes components
    // does not disturb the loop. The plain handler pointer is used only after its weak reference
    // has shown that the component still exists.
    std::vector<std::pair<WeakRef<Component>, Handler*>> handlers;
    for (int i = 0; i < object->componentCount(); ++i) {
        Component& component = object->component(i);
        if (auto* handler = dynamic_cast<Handler*>(&component); handler && component.isActive())
            handlers.emplace_back(WeakRef<Component>(component), handler);
    }
    for (auto& [alive, handler] : handlers) {
        // Activity is asked again because an earlier handler in the list may have switched this
        // one off.
        if (Component* component = alive.get(); component && component->isActive())
            call(*handler);
    }
}

Vec2 pointOf(const InputEvent& event) { return {static_cast<float>(event.x), static_cast<float>(event.y)}; }

// Where a child and its subtree reach, with a unit to spare for rounding.
bool mayHold(const SceneObject& child, Vec2 pointInParent)
{
    // The reach covers the whole subtree, including parts that stick out of the child's own
    // rectangle, so a miss here rules out everything below the child as well.
    Rect reach = child.reachInParent();
    return pointInParent.x >= reach.left() - 1 && pointInParent.x <= reach.right() + 1 &&
           pointInParent.y >= reach.bottom() - 1 && pointInParent.y <= reach.top() + 1;
}

} // namespace

void InputRouter::handle(const InputEvent& event)
{
    Scene::WalkGuard walk(m_scene);
    switch (event.type) {
    case InputType::PointerDown:
        pointerDown(event);
        break;
    case InputType::PointerDrag:
        pointerMoved(event);
        break;
    case InputType::PointerUp:
        pointerUp(event);
        break;
    case InputType::Wheel:
        wheel(event);
        break;
    case InputType::Text:
        typed(event);
        break;
    case InputType::KeyDown:
        key(event);
        break;
    case InputType::KeyUp:
        break;
    }
}

SceneObject* InputRouter::hitTest(Vec2 screenPoint) const
{
    // Roots are asked from last to first, and the first hit ends the search.
    for (int r = m_scene.rootCount() - 1; r >= 0; --r) {
        if (SceneObject* hit = hitIn(m_scene.root(r), screenPoint))
            return hit;
    }
    return nullptr;
}

SceneObject* InputRouter::hitIn(SceneObject& object, Vec2 point) const
{
    if (!object.isActiveSelf() || object.isDestroyed())
        return nullptr;
    // Counts only objects actually entered: inactive ones and those mayHold has ruled out are left
    // out.
    ++m_hitTestVisits;
    const SceneObject::Widgets& w = object.widgets();
    if (w.fadingGroup && !w.fadingGroup->blocksHits())
        return nullptr;
    Vec2 local = object.screenToLocal(point);
    // `point` stays in screen coordinates all the way down, and each object converts it for
    // itself. Being outside does not end the search without a clip mask, since a child may stick
    // out of its parent.
    bool inside = Rect{0, 0, object.width(), object.height()}.contains(local);
    if (w.clipMask && w.clipMask->isEnabled() && !inside)
        return nullptr;
    // Later siblings draw on top, so they are asked first; a list's rows
    // far from the point are passed over by where they reach.
    for (int i = object.childCount() - 1; i >= 0; --i) {
        SceneObject& child = object.child(i);
        if (!mayHold(child, local))
            continue;
        if (SceneObject* hit = hitIn(child, point))
            return hit;
    }
    // The object itself comes last, so a child that takes the hit wins over it.
    if (inside && object.receivesHits())
        return &object;
    return nullptr;
}

PointerEvent InputRouter::eventFor(const Press& press, int pointerId) const
{
    // `delta` is left for the caller to fill in. `hitObject` is what the pointer hit when it went
    // down, not what is under it now.
    PointerEvent event;
    event.position = press.position;
    event.pressPosition = press.pressPosition;
    event.pointerId = pointerId;
    event.hitObject = press.hit.get();
    return event;
}

void InputRouter::pointerDown(const InputEvent& event)
{
    Vec2 point = pointOf(event);
    SceneObject* hit = hitTest(point);

    if (TextInput* input = m_focused.get()) {
        SceneObject* field = input->object();
        // A hit on something inside the field counts as the field, so tapping its inner parts
        // keeps the editing going.
        bool onField = hit && field && (hit == field || hit->isDescendantOf(*field));
        if (!onField)
            unfocus();
    }

    Press press;
    press.pressPosition = point;
    press.position = point;
    press.hit = ObjectRef(hit);
    // The three lookups are separate and may end on different objects: for a button in a scroll
    // view, the press and click can go to the button and the drag to the scroll view.
    press.pressTarget = ObjectRef(handlerObject<PressHandler>(hit));
    press.clickTarget = ObjectRef(handlerObject<ClickHandler>(hit));
    press.dragTarget = ObjectRef(handlerObject<DragHandler>(hit));
    // Stored before any handler runs, so a handler that calls reset() drops this press too. The
    // event below is built from the local copy.
    m_presses[event.pointerId] = press;

    PointerEvent pointer = eventFor(press, event.pointerId);
    tell<PressHandler>(press.pressTarget.get(), [&](PressHandler& h) { h.onPointerDown(pointer); });
}

void InputRouter::pointerMoved(const InputEvent& event)
{
    auto found = m_presses.find(event.pointerId);
    if (found == m_presses.end())
        return; // moving without a press: nothing to drag
    Press& press = found->second;
    press.position = pointOf(event);
    PointerEvent pointer = eventFor(press, event.pointerId);
    pointer.delta = {static_cast<float>(event.dx), static_cast<float>(event.dy)};

    if (!press.dragging) {
        // The distance is the straight line from where the pointer went down. With a threshold of
        // 10, a move of 6 across and 8 up is exactly 10 and starts the drag. Without a drag target
        // the press stays a possible click however far it moves.
        if (!press.dragTarget || (press.position - press.pressPosition).length() < m_dragThreshold)
            return;
        press.dragging = true;
        press.canClick = false;
        // The drag takes over from a press on another object, which gets its onPointerUp now.
        // Clearing the target keeps pointerUp from telling it a second time. When both are the
        // same object, its press lasts until the real release.
        if (!press.pressTarget.refersTo(press.dragTarget.get())) {
            tell<PressHandler>(press.pressTarget.get(), [&](PressHandler& h) { h.onPointerUp(pointer); });
            press.pressTarget.reset();
        }
        tell<DragHandler>(press.dragTarget.get(), [&](DragHandler& h) { h.onBeginDrag(pointer); });
    }
    // The event that starts a drag also delivers its first onDrag, with the same delta.
    tell<DragHandler>(press.dragTarget.get(), [&](DragHandler& h) { h.onDrag(pointer); });
}

void InputRouter::pointerUp(const InputEvent& event)
{
    auto found = m_presses.find(event.pointerId);
    if (found == m_presses.end())
        return;
    // The press leaves the map before any handler runs, so a reset() from a handler cannot take it
    // away halfway through.
    Press press = std::move(found->second);
    m_presses.erase(found);
    press.position = pointOf(event);
    PointerEvent pointer = eventFor(press, event.pointerId);

    tell<PressHandler>(press.pressTarget.get(), [&](PressHandler& h) { h.onPointerUp(pointer); });
    if (press.canClick && press.clickTarget) {
        // This hit test runs after the onPointerUp calls and sees what they changed. Comparing
        // click targets rather than hit objects lets a tap start on one child of a button and end
        // on another.
        SceneObject* releasedOn = handlerObject<ClickHandler>(hitTest(press.position));
        if (releasedOn && press.clickTarget.refersTo(releasedOn))
            tell<ClickHandler>(releasedOn, [&](ClickHandler& h) { h.onPointerClick(pointer); });
    }
    // Starting a drag clears canClick, so a release gives either a click or an end of drag, not
    // both.
    if (press.dragging)
        tell<DragHandler>(press.dragTarget.get(), [&](DragHandler& h) { h.onEndDrag(pointer); });
}

void InputRouter::wheel(const InputEvent& event)
{
    PointerEvent pointer;
    pointer.position = pointOf(event);
    pointer.pressPosition = pointer.position;
    pointer.delta = {static_cast<float>(event.dx), static_cast<float>(event.dy)};
    pointer.hitObject = hitTest(pointer.position);
    // With no wheel handler at or above the hit object the target is null, and tell does nothing.
    tell<WheelHandler>(handlerObject<WheelHandler>(pointer.hitObject), [&](WheelHandler& h) { h.onWheel(pointer); });
}

void InputRouter::typed(const InputEvent& event)
{
    if (TextInput* input = m_focused.get())
        input->typeText(event.text);
}

void InputRouter::key(const InputEvent& event)
{
    if (TextInput* input = m_focused.get())
        input->pressKey(event.key);
}

TextInput* InputRouter::focusedInput() const { return m_focused.get(); }

void InputRouter::focus(TextInput& input)
{
    // Focusing the same input again must not end its editing or toggle the keyboard.
    if (m_focused.get() == &input)
        return;
    unfocus();
    m_focused = WeakRef<TextInput>(input);
    m_scene.device().setKeyboardVisible(true);
    input.focusChanged(true);
}

void InputRouter::unfocus()
{
    TextInput* input = m_focused.get();
    // Focus is cleared before focusChanged(false) runs, so a nested unfocus() finds nothing to do
    // and focusedInput() is already null.
    m_focused.reset();
    if (!input)
        return;
    m_scene.device().setKeyboardVisible(false);
    input->focusChanged(false);
}

void InputRouter::reset()
{
    // Unlike unfocus() and pointerUp(), this tells nobody: no end of editing, no onPointerUp and
    // no onEndDrag.
    m_presses.clear();
    if (m_focused.get())
        m_scene.device().setKeyboardVisible(false);
    m_focused.reset();
}

} // namespace platform::ui
