/*
 * Draws laid-out overlay layers through a Painter, in vector order, so a later layer covers the
 * earlier ones. Within a layer the scrim comes first, then the boxes, then the texts on top of
 * them. Positions are already in screen pixels, so each draw passes a default transform.
 */
#include "platform/render/OverlayPainter.h"

#include "platform/render/Look.h"
#include "platform/render/Painter.h"
#include "platform/render/TextPainter.h"
#include "platform/ui/FontCache.h"

namespace platform::render {

void OverlayPainter::paintText(const OverlayText& text, Painter& painter, TextPainter& textPainter,
                               ui::FontCache& fonts)
{
    auto font = fonts.font(text.pixelSize, text.style);
    if (!font.ok())
        return;
    for (const ui::TextLine& line : text.lines) {
        TextPainter::LineTexture drawn = textPainter.line(*font, line.text);
        if (!drawn.texture)
            continue;
        // The origin is the line's top-left corner and y runs up, so the texture hangs below it:
        // origin y 500 with 20 rows fills 480 to 500.
        ui::Rect where{line.origin.x, line.origin.y - static_cast<float>(drawn.height), static_cast<float>(drawn.width),
                       static_cast<float>(drawn.height)};
        painter.drawTexture(drawn.texture, {}, where, {}, text.color);
    }
}

void OverlayPainter::paint(const std::vector<OverlayView>& layers, Painter& painter, TextPainter& text,
                           ui::FontCache& fonts)
{
    const ui::Rect screen{0, 0, static_cast<float>(painter.width()), static_cast<float>(painter.height())};
    for (const OverlayView& layer : layers) {
        if (layer.dimsBehind)
            painter.fill(screen, {}, Look::scrim);
        for (const OverlayBox& box : layer.boxes)
            painter.fill(box.rect, {}, box.color);
        for (const OverlayText& line : layer.texts)
            paintText(line, painter, text, fonts);
    }
}

} // namespace platform::render
