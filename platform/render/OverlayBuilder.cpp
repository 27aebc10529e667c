/*
 * Lays out the overlays as plain data: coloured boxes, wrapped text and buttons with the action
 * each stands for. build() picks the open browser, the front sheet and the front dialog and hands
 * each to its own layer function, all sharing one Column, which turns layout units into pixels and
 * wraps text. Sheets and dialogs go through centredCard, which lays out their contents from the
 * top of the screen and then moves the finished card to the middle. y grows upwards, so a
 * rectangle's y is its bottom edge and moving down means subtracting.
 */
#include "platform/render/OverlayBuilder.h"

#include "platform/dialogs/DialogService.h"
#include "platform/render/Look.h"
#include "platform/render/SystemSheets.h"
#include "platform/system/SystemServices.h"
#include "platform/ui/FontCache.h"
#include "platform/ui/TextWrapper.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace platform::render {

namespace {

using ui::Color;
using ui::FontStyle;
using ui::Rect;

// Long texts stop after this many lines, the last one ending in "…".
constexpr std::size_t maxLines = 18;

// Takes exactly "#RRGGBB" in either letter case; other forms, such as "#FFF" or a missing "#",
// give the fallback.
Color parseColour(const std::string& text, Color fallback)
{
    if (text.size() != 7 || text[0] != '#')
        return fallback;
    std::uint32_t value = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        int digit = std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0'
            : (text[i] >= 'a' && text[i] <= 'f')                      ? text[i] - 'a' + 10
            : (text[i] >= 'A' && text[i] <= 'F')                      ? text[i] - 'A' + 10
                                                                      : -1;
        if (digit < 0)
            return fallback;
        // Each digit pushes the earlier ones up by four bits: "#E8572A" starts with 14, then 14 *
        // 16 + 8 = 232. Six digits fill 24 bits, so the value cannot overflow.
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return colorFromHex(value);
}

// Builds one overlay top to bottom, keeping the y of the next free line.
class Column {
public:
    Column(ui::FontCache& fonts, float scale) : m_fonts(fonts), m_scale(scale) {}

    float px(float layoutUnits) const { return layoutUnits * m_scale; }

    // Wraps `text` into `width` and places it with its top at `top`.
    OverlayText text(const std::string& text, float left, float top, float width, int layoutSize, FontStyle style,
                     Color color, bool centred)
    {
        OverlayText out;
        out.text = text;
        // Rounded to whole pixels and kept at 1 or more: size 36 at scale 0.5 gives 18, while at
        // scale 0.01 it rounds to 0 and becomes 1.
        out.pixelSize = std::max(1, static_cast<int>(std::lround(px(static_cast<float>(layoutSize)))));
        out.style = style;
        out.color = color;
        out.centred = centred;
        auto font = m_fonts.font(out.pixelSize, style);
        float lineHeight = 0;
        // If the font or the wrapping fails there are no lines, so the box gets height 0 and
        // whatever follows moves up into its place.
        if (font.ok()) {
            lineHeight = static_cast<float>(ui::FontCache::lineHeight(*font));
            auto lines = ui::TextWrapper::wrap(m_fonts, *font, text, width);
            if (lines.ok())
                out.lines = std::move(*lines);
        }
        // Cut before the height is worked out, so the box covers just the lines that are kept.
        if (out.lines.size() > maxLines) {
            out.lines.resize(maxLines);
            out.lines.back().text += "…";
        }
        for (std::size_t i = 0; i < out.lines.size(); ++i) {
            ui::TextLine& line = out.lines[i];
            // A 400 wide line in a width of 828 starts 214 in. A line wider than the width starts
            // at left instead of sticking out on that side.
            float x = centred ? left + std::max(0.0f, (width - line.width) * 0.5f) : left;
            line.origin = {x, top - static_cast<float>(i) * lineHeight};
        }
        float height = static_cast<float>(out.lines.size()) * lineHeight;
        out.box = {left, top - height, width, height};
        return out;
    }

private:
    ui::FontCache& m_fonts;
    float m_scale;
};

// Moves every part of a layer down by `dy` pixels (or up, when negative).
void shift(OverlayView& view, float dy, std::size_t firstBox = 0)
{
    // Text lines hold absolute positions, not ones relative to their box, so boxes, text boxes,
    // lines and buttons all have to move by the same amount.
    for (std::size_t i = firstBox; i < view.boxes.size(); ++i)
        view.boxes[i].rect.y -= dy;
    for (OverlayText& text : view.texts) {
        text.box.y -= dy;
        for (ui::TextLine& line : text.lines)
            line.origin.y -= dy;
    }
    for (OverlayButton& button : view.buttons)
        button.rect.y -= dy;
}

void addButton(OverlayView& view, Column& column, const std::string& text, Rect rect, OverlayAction action,
               int index, bool primary)
{
    view.boxes.push_back({rect, primary ? Look::ember : Look::ash});
    OverlayText label = column.text(text, rect.x + column.px(12), rect.top(), rect.width - column.px(24),
                                    Look::bodySize, FontStyle::Bold, primary ? Look::textOnEmber : Look::textPrimary,
                                    true);
    // Centre the label's lines in the button's height.
    float offset = (rect.height - label.box.height) * 0.5f;
    // A 42 high label in a 120 high button moves down by 39. A label taller than the button gives
    // a negative offset, which moves it up and keeps it centred.
    for (ui::TextLine& line : label.lines)
        line.origin.y -= offset;
    label.box.y -= offset;
    view.texts.push_back(std::move(label));
    view.buttons.push_back({text, rect, action, index});
}

// A centred card: `fill` adds its contents from `top` down and returns the
// y where they end; the card is then sized and moved to the screen's middle.
template <class Fill>
OverlayView centredCard(OverlayKind kind, Column& column, ui::Vec2 screen, Fill fill)
{
    OverlayView view;
    view.kind = kind;
    view.dimsBehind = true;
    // On a 1080 wide screen at scale 1 the card is min(984, 940) = 940 wide and starts at 70; the
    // padding leaves 828 for the contents.
    float width = std::min(screen.x - column.px(96), column.px(940));
    float left = (screen.x - width) * 0.5f;
    float pad = column.px(56);
    // The height is not known until fill has run. The box goes in first so that it stays at index
    // 0, ahead of the boxes the buttons add.
    view.boxes.push_back({{left, 0, width, 0}, Look::coal});
    float top = screen.y; // laid out from the screen's top, moved afterwards
    float end = fill(view, left + pad, top - pad, width - 2 * pad);
    // The contents' end plus one more pad is the card's bottom: on a 1920 high screen, with end at
    // 1500 and a pad of 56, the height is 476.
    float height = top - end + pad;
    view.boxes[0].rect.y = top - height;
    view.boxes[0].rect.height = height;
    // Centre vertically: the card's top goes to the middle plus half its height.
    float wantedTop = screen.y * 0.5f + height * 0.5f;
    // In that example wantedTop is 960 + 238 = 1198, so everything moves down by 722 and the card
    // reaches from 722 to 1198, around the middle at 960.
    shift(view, top - wantedTop);
    return view;
}

OverlayView dialogLayer(const Dialog& dialog, Column& column, ui::Vec2 screen)
{
    return centredCard(OverlayKind::Dialog, column, screen, [&](OverlayView& view, float left, float top, float width) {
        float y = top;
        if (!dialog.title.empty()) {
            view.texts.push_back(column.text(dialog.title, left, y, width, Look::headingSize, FontStyle::Bold,
                                             Look::textPrimary, false));
            y = view.texts.back().box.bottom() - column.px(24);
        }
        if (!dialog.message.empty()) {
            view.texts.push_back(column.text(dialog.message, left, y, width, Look::bodySize, FontStyle::Regular,
                                             Look::textSecondary, false));
            y = view.texts.back().box.bottom();
        }
        y -= column.px(48);
        float buttonHeight = column.px(Look::buttonHeight);
        float gap = column.px(24);
        int count = static_cast<int>(dialog.buttons.size());
        if (count <= 2) {
            // Two buttons in a width of 828 with a gap of 24 are 402 wide each; a single one takes
            // the whole width. Zero buttons are a case of their own because the division would be
            // by zero.
            float buttonWidth = count == 0 ? width : (width - gap * static_cast<float>(count - 1)) / count;
            for (int i = 0; i < count; ++i) {
                Rect rect{left + static_cast<float>(i) * (buttonWidth + gap), y - buttonHeight, buttonWidth,
                          buttonHeight};
                // The index i is the button's place in dialog.buttons and goes along with
                // AnswerDialog, so the answer can be told from it; the first button gets the
                // primary colours.
                addButton(view, column, dialog.buttons[static_cast<std::size_t>(i)], rect,
                          OverlayAction::AnswerDialog, i, i == 0);
            }
            // Also reached with no buttons, so such a card still keeps the room of one button row.
            return y - buttonHeight;
        }
        for (int i = 0; i < count; ++i) {
            Rect rect{left, y - buttonHeight, width, buttonHeight};
            addButton(view, column, dialog.buttons[static_cast<std::size_t>(i)], rect, OverlayAction::AnswerDialog, i,
                      i == 0);
            y -= buttonHeight + gap;
        }
        // The loop leaves y one gap below the last button; adding it back makes the contents end
        // at that button. Three buttons take 3 * 120 + 2 * 24 = 408 units.
        return y + gap;
    });
}

OverlayView browserLayer(const SystemServices& system, Column& column, ui::Vec2 screen)
{
    const BrowserOptions& options = system.browserOptions();
    // Each colour falls back by itself, so one bad value does not discard the other.
    Color bar = parseColour(options.barColour, Look::browserBar);
    Color ink = parseColour(options.textColour, Look::browserText);
    OverlayView view;
    view.kind = OverlayKind::Browser;
    float barHeight = column.px(Look::titleBarHeight);
    view.boxes.push_back({{0, 0, screen.x, screen.y}, Look::browserPage});
    view.boxes.push_back({{0, screen.y - barHeight, screen.x, barHeight}, bar});

    std::string closeText = options.closeButtonText.empty() ? "Close" : options.closeButtonText;
    float closeWidth = column.px(220);
    // The whole left end of the bar closes the browser, not just the word on it.
    Rect closeRect{0, screen.y - barHeight, closeWidth, barHeight};
    OverlayText close = column.text(closeText, column.px(24), 0, closeWidth - column.px(24), Look::bodySize,
                                    FontStyle::Bold, ink, false);
    // Leaving the close button's width free on both sides centres the title on the screen: 1080 -
    // 2 * 220 = 640 units, starting at 220.
    OverlayText title = column.text(options.title, closeWidth, 0, screen.x - 2 * closeWidth, Look::headingSize,
                                    FontStyle::Bold, ink, true);
    // Both sit in the middle of the bar; a long title keeps to one line.
    if (title.lines.size() > 1) {
        title.lines.resize(1);
        title.lines.back().text += "…";
    }
    for (OverlayText* text : {&close, &title}) {
        float lineHeight = text->lines.empty() ? 0 : text->box.height / static_cast<float>(text->lines.size());
        float shown = text->lines.empty() ? 0 : lineHeight;
        float top = screen.y - (barHeight - shown) * 0.5f;
        for (ui::TextLine& line : text->lines)
            line.origin.y += top;
        text->box = {text->box.x, top - shown, text->box.width, shown};
    }
    view.texts.push_back(std::move(close));
    view.texts.push_back(std::move(title));
    view.buttons.push_back({closeText, closeRect, OverlayAction::CloseBrowser, 0});

    float pad = column.px(48);
    view.texts.push_back(column.text(system.browserAddress(), pad, screen.y - barHeight - pad, screen.x - 2 * pad,
                                     Look::captionSize, FontStyle::Regular, colorFromHex(0x333333), false));
    return view;
}

OverlayView sheetLayer(const Intent& intent, Column& column, ui::Vec2 screen)
{
    bool mail = intent.kind == IntentKind::ComposeEmail;
    return centredCard(mail ? OverlayKind::EmailSheet : OverlayKind::ShareSheet, column, screen,
                       [&](OverlayView& view, float left, float top, float width) {
                           // Places one text and returns the y for the next, 20 units below it, so
                           // each call has to be given the y the last one returned.
                           auto add = [&](const std::string& text, float y, int size, FontStyle style, Color color) {
                               view.texts.push_back(column.text(text, left, y, width, size, style, color, false));
                               return view.texts.back().box.bottom() - column.px(20);
                           };
                           float y = top;
                           if (mail) {
                               y = add("New e-mail", y, Look::headingSize, FontStyle::Bold, Look::textPrimary);
                               if (!intent.email.to.empty())
                                   y = add("To: " + intent.email.to, y, Look::captionSize, FontStyle::Regular,
                                           Look::textSecondary);
                               // The subject line appears even when the subject is empty, unlike
                               // the recipient above.
                               y = add("Subject: " + intent.email.subject, y, Look::captionSize, FontStyle::Bold,
                                       Look::textPrimary);
                               y = add(OverlayBuilder::plainTextOfHtml(intent.email.htmlBody), y - column.px(12),
                                       Look::captionSize, FontStyle::Regular, Look::textPrimary);
                           } else {
                               y = add("Share", y, Look::headingSize, FontStyle::Bold, Look::textPrimary);
                               if (!intent.share.subject.empty())
                                   y = add(intent.share.subject, y, Look::bodySize, FontStyle::Bold,
                                           Look::textPrimary);
                               y = add(intent.share.text, y, Look::captionSize, FontStyle::Regular,
                                       Look::textSecondary);
                               if (!intent.share.filePath.empty()) {
                                   // Without a slash find_last_of gives npos, and npos + 1 wraps
                                   // to 0, so a bare "photo.png" is kept whole, while
                                   // "out/photo.png" loses its folder.
                                   std::string name = intent.share.filePath.substr(
                                       intent.share.filePath.find_last_of('/') + 1);
                                   y = add("Attached: " + name, y, Look::captionSize, FontStyle::Regular,
                                           Look::textSecondary);
                               }
                           }
                           // With the 20 units add() already left, this makes 48, the same gap a
                           // dialog has above its buttons.
                           y -= column.px(28);
                           float height = column.px(Look::buttonHeight);
                           addButton(view, column, "Done", {left, y - height, width, height},
                                     OverlayAction::DismissSheet, 0, true);
                           return y - height;
                       });
}

} // namespace

std::vector<OverlayView> OverlayBuilder::build(const OverlaySources& sources, ui::FontCache& fonts,
                                               ui::Vec2 screenSize, float scale)
{
    std::vector<OverlayView> layers;
    // A scale of zero, below zero or NaN fails the test and becomes 1, so the sizes do not
    // collapse.
    Column column(fonts, scale > 0 ? scale : 1.0f);
    // A null source is skipped. The list keeps the order browser, sheet, dialog whichever of them
    // are open, and a sheet or dialog queued behind the front one is not built.
    if (sources.system && sources.system->isBrowserOpen())
        layers.push_back(browserLayer(*sources.system, column, screenSize));
    if (sources.sheets && sources.sheets->front())
        layers.push_back(sheetLayer(*sources.sheets->front(), column, screenSize));
    if (sources.dialogs && sources.dialogs->front())
        layers.push_back(dialogLayer(*sources.dialogs->front(), column, screenSize));
    return layers;
}

std::string OverlayBuilder::plainTextOfHtml(const std::string& html)
{
    static const std::pair<const char*, const char*> entities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
    std::string out;
    std::size_t at = 0;
    while (at < html.size()) {
        char c = html[at];
        if (c == '<') {
            std::size_t close = html.find('>', at);
            // A "<" without a later ">" ends the text: the rest is dropped.
            if (close == std::string::npos)
                break;
            std::string tag;
            // The name stops at a space and is lowercased, so "<BR />" gives "br" and adds a
            // break, while a "p" with attributes gives "p" and adds none; paragraphs break at
            // their closing tag.
            for (std::size_t i = at + 1; i < close; ++i) {
                char t = static_cast<char>(std::tolower(static_cast<unsigned char>(html[i])));
                if (t == ' ' || t == '>')
                    break;
                tag += t;
            }
            if (tag == "br" || tag == "br/" || tag == "/p" || tag == "/div" || tag == "/li" || tag == "/tr"
                || tag == "/h1" || tag == "/h2" || tag == "/h3")
                out += '\n';
            at = close + 1;
            continue;
        }
        if (c == '&') {
            bool decoded = false;
            for (const auto& [entity, plain] : entities) {
                // What has been decoded is not looked at again: "&amp;lt;" becomes "&lt;" and
                // stays so, and "&lt;br&gt;" comes out as visible text instead of a break.
                if (html.compare(at, std::char_traits<char>::length(entity), entity) == 0) {
                    out += plain;
                    at += std::char_traits<char>::length(entity);
                    decoded = true;
                    break;
                }
            }
            if (decoded)
                continue;
        }
        // An "&" that starts no entity from the table ends up here and is kept as it is. Carriage
        // returns are dropped so that a CR LF pair gives one break.
        if (c != '\r')
            out += c;
        ++at;
    }
    // Trailing breaks from closing tags add nothing a reader sees.
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

} // namespace platform::render
