#pragma once
// One line of a laid-out text.

#include "platform/ui/Vec2.h"

#include <cstddef>
#include <string>

namespace platform::ui {

struct TextLine {
    // Where the line starts in the widget's text: the byte index of its first
    // character (what std::string::insert takes) and the same position counted
    // in characters (code points).
    std::size_t firstByte = 0;
    int firstCharacter = 0;
    // What the line draws: its characters without the spaces it broke at or
    // the newline, tabs as four spaces. The renderer draws exactly this, so
    // the wrapping is the one the user sees.
    std::string text;
    // Drawn width, in scene units.
    float width = 0;
    // Top-left corner of the line in the text object's own rectangle
    // (origin at its lower-left corner, y up); set by the layout pass.
    Vec2 origin;
};

} // namespace platform::ui
