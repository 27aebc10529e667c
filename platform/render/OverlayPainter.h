#pragma once
// Draws overlay layers (OverlayView) on top of the scene.

#include "platform/render/OverlayView.h"

#include <vector>

namespace platform::ui {
class FontCache;
}

namespace platform::render {

class Painter;
class TextPainter;

class OverlayPainter {
public:
    static void paint(const std::vector<OverlayView>& layers, Painter& painter, TextPainter& text,
                      ui::FontCache& fonts);
    // Draws laid-out lines of one text in screen pixels.
    static void paintText(const OverlayText& text, Painter& painter, TextPainter& textPainter, ui::FontCache& fonts);
};

} // namespace platform::render
