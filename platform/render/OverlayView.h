#pragma once
// One modal layer the renderer draws over the scene: a dialog, the in-app
// browser, or a sheet showing what the share sheet or the mail composer
// would send. Everything is laid out already, in screen pixels (origin at
// the lower-left corner, y up), so the painter, the window's pointer and the
// headless driver all see the same boxes, texts and buttons.

#include "platform/ui/Color.h"
#include "platform/ui/FontStyle.h"
#include "platform/ui/Rect.h"
#include "platform/ui/TextLine.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::render {

enum class OverlayKind { Dialog, Browser, ShareSheet, EmailSheet };

// What pressing an overlay button does.
enum class OverlayAction {
    AnswerDialog, // presses the front dialog's button `index`
    CloseBrowser, // the browser's close button
    DismissSheet, // closes the front share or mail sheet
};

struct OverlayBox {
    ui::Rect rect;
    ui::Color color;
};

struct OverlayText {
    std::string text;
    ui::Rect box; // the lines fill it from the top
    int pixelSize = 0;
    ui::FontStyle style = ui::FontStyle::Regular;
    ui::Color color;
    bool centred = false;
    // Laid out lines; each origin is the line's top-left corner on screen.
    std::vector<ui::TextLine> lines;
};

struct OverlayButton {
    std::string text;
    ui::Rect rect;
    OverlayAction action = OverlayAction::DismissSheet;
    int index = 0; // the dialog button's index, for AnswerDialog
};

struct OverlayView {
    OverlayKind kind = OverlayKind::Dialog;
    bool dimsBehind = false; // a scrim over everything below
    std::vector<OverlayBox> boxes;
    std::vector<OverlayText> texts;
    std::vector<OverlayButton> buttons;

    // The button under a screen point, or null.
    const OverlayButton* buttonAt(float x, float y) const
    {
        for (const OverlayButton& button : buttons)
            if (button.rect.contains({x, y}))
                return &button;
        return nullptr;
    }
    const OverlayButton* buttonWithText(std::string_view text) const
    {
        for (const OverlayButton& button : buttons)
            if (button.text == text)
                return &button;
        return nullptr;
    }
};

} // namespace platform::render
