#pragma once
// A text the user can see right now, for drivers that tap by visible text.

#include "platform/ui/Rect.h"

#include <string>

namespace platform::ui {

class SceneObject;
class Text;

struct VisibleText {
    SceneObject* object = nullptr;
    Text* text = nullptr;
    std::string string;
    // The part of the text's rectangle that shows, in screen pixels.
    Rect screenRect;
};

} // namespace platform::ui
