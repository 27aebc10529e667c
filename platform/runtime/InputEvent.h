#pragma once
// One piece of user input, queued by the shell (or a test) and handed to the
// scene's input handler in the first step of the next frame.

#include "platform/runtime/Key.h"

#include <string>

namespace platform {

enum class InputType {
    PointerDown,
    PointerUp,
    PointerDrag, // the pointer moved while pressed; dx/dy is the movement
    Wheel,       // dx/dy is the scroll amount
    Text,        // text typed or pasted, in UTF-8
    KeyDown,
    KeyUp,
};

struct InputEvent {
    InputType type = InputType::PointerDown;

    // Pointer position in screen pixels, origin at the lower-left corner,
    // y pointing up (the scene's convention).
    double x = 0.0;
    double y = 0.0;
    // Movement since the last drag event, or the wheel's scroll amount.
    double dx = 0.0;
    double dy = 0.0;
    int pointerId = 0;

    Key key = Key::Unknown; // KeyDown and KeyUp
    std::string text;       // Text

    static InputEvent pointerDown(double x, double y, int pointerId = 0)
    {
        return {InputType::PointerDown, x, y, 0.0, 0.0, pointerId, Key::Unknown, {}};
    }
    static InputEvent pointerUp(double x, double y, int pointerId = 0)
    {
        return {InputType::PointerUp, x, y, 0.0, 0.0, pointerId, Key::Unknown, {}};
    }
    static InputEvent pointerDrag(double x, double y, double dx, double dy, int pointerId = 0)
    {
        return {InputType::PointerDrag, x, y, dx, dy, pointerId, Key::Unknown, {}};
    }
    static InputEvent wheel(double x, double y, double dx, double dy)
    {
        return {InputType::Wheel, x, y, dx, dy, 0, Key::Unknown, {}};
    }
    static InputEvent typed(std::string text)
    {
        return {InputType::Text, 0.0, 0.0, 0.0, 0.0, 0, Key::Unknown, std::move(text)};
    }
    static InputEvent keyDown(Key key) { return {InputType::KeyDown, 0.0, 0.0, 0.0, 0.0, 0, key, {}}; }
    static InputEvent keyUp(Key key) { return {InputType::KeyUp, 0.0, 0.0, 0.0, 0.0, 0, key, {}}; }
};

} // namespace platform
