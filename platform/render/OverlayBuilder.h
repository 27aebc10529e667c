#pragma once
// Lays out the modal layers over the scene from the services' state: the
// in-app browser when it is open, the front share or mail sheet, and the
// front dialog, bottom to top. Sizes are layout units times the canvas
// scale, so the layers match the screens on a phone and a tablet.

#include "platform/render/OverlayView.h"
#include "platform/ui/Vec2.h"

#include <string>
#include <vector>

namespace platform {
class DialogService;
class SystemServices;
}

namespace platform::ui {
class FontCache;
}

namespace platform::render {

class SystemSheets;

struct OverlaySources {
    const DialogService* dialogs = nullptr;
    const SystemServices* system = nullptr;
    const SystemSheets* sheets = nullptr;
};

class OverlayBuilder {
public:
    // Bottom layer first; empty when nothing is open.
    static std::vector<OverlayView> build(const OverlaySources& sources, ui::FontCache& fonts, ui::Vec2 screenSize,
                                          float scale);

    // The text of an HTML mail body as a reader sees it: tags dropped,
    // line and paragraph breaks kept, the common entities decoded.
    static std::string plainTextOfHtml(const std::string& html);
};

} // namespace platform::render
