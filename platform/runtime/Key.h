#pragma once
// Keys the app cares about. The phone's back key arrives as Escape.

namespace platform {

enum class Key {
    Unknown,
    Escape,
    Return,
    Backspace,
    Delete,
    Tab,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Count // number of keys above; not a key
};

} // namespace platform
