#pragma once
// A text on screen as a driver sees it: where it shows and whether it lies
// on the front modal layer (only those can be tapped while one is open).

#include "platform/ui/Rect.h"

#include <string>

namespace brazzly::shell {

struct ScreenText {
    std::string text;
    platform::ui::Rect screenRect; // screen pixels, origin lower-left, y up
    bool onFrontLayer = true;
};

} // namespace brazzly::shell
