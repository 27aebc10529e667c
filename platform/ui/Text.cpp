/*
 * Turns a label's string into measured lines and then into positions inside its rectangle. Setters
 * only record changes; measureUnwrapped and measureAt compare a key of everything that affects
 * line breaks and call lineBreaks when it differs. placeLines reads the lines and line height left
 * by measureAt, so measuring has to come first.
 */
#include "platform/ui/Text.h"

#include "platform/runtime/DebugLog.h"
#include "platform/ui/FontCache.h"
#include "platform/ui/Scene.h"
#include "platform/ui/TextWrapper.h"
#include "platform/ui/Utf8.h"

#include <algorithm>

namespace platform::ui {

void Text::setText(std::string text)
{
    if (text == m_text)
        return;
    m_text = std::move(text);
    // Makes both cached keys stale, so they need not hold or compare the string itself.
    ++m_revision;
    layoutChanged();
}

void Text::setFontSize(int size) { setLaidOut(m_fontSize, std::max(1, size)); }

void Text::setFontStyle(FontStyle style) { setLaidOut(m_style, style); }

void Text::setWrapping(bool wraps) { setLaidOut(m_wraps, wraps); }

float Text::preferredHeight() const
{
    // Without this, size() - 1 would wrap around to a huge unsigned value.
    if (m_lines.empty())
        return 0;
    // Three lines of height 20 at spacing 1.5 give 20 * (1 + 2 * 1.5) = 80; the last line adds no
    // gap below it.
    return m_lineHeight * (1 + static_cast<float>(m_lines.size() - 1) * m_lineSpacing);
}

// Line spacing and alignment are left out because they move lines without changing where they
// break.
Text::MeasuredKey Text::keyFor(bool wraps, float width) const
{
    return {m_revision, m_fontSize, m_style, wraps, wraps ? width : -1, displayLimit()};
}

int Text::displayLimit() const
{
    const Scene* owner = scene();
    return owner && !m_showsWholeText ? owner->textDisplayLimit() : 0;
}

bool Text::lineBreaks(FontCache& fonts, float width, std::vector<TextLine>& lines)
{
    ++m_measureCount;
    auto font = fonts.font(m_fontSize, m_style);
    if (!font.ok()) {
        // Logs a repeated failure once; a success clears the stored message, so a later failure is
        // logged again.
        if (m_measureError != font.errorText())
            debugLog("ui: a text cannot be measured: " + font.errorText());
        m_measureError = font.errorText();
        lines.clear();
        return false;
    }
    m_lineHeight = static_cast<float>(FontCache::lineHeight(*font));
    // Cut on a character boundary, so the lines' byte indices stay valid
    // in the whole text.
    const int limit = displayLimit();
    const std::size_t shownEnd = limit > 0 ? Utf8::byteOffset(m_text, limit) : m_text.size();
    std::string cut;
    if (shownEnd < m_text.size())
        cut = m_text.substr(0, shownEnd) + "\u2026";
    const std::string& shown = shownEnd < m_text.size() ? cut : m_text;
    LineBreakCache& known = fonts.lineBreaks();
    if (const std::vector<TextLine>* kept = known.find(*font, width, shown)) {
        m_measureError.clear();
        lines = *kept;
        return true;
    }
    auto broken = TextWrapper::wrap(fonts, *font, shown, width);
    if (!broken.ok()) {
        m_measureError = broken.errorText();
        lines.clear();
        return false;
    }
    m_measureError.clear();
    lines = std::move(broken).value();
    known.keep(*font, width, shown, lines);
    return true;
}

void Text::measureUnwrapped(FontCache& fonts)
{
    MeasuredKey key = keyFor(false, 0);
    if (key == m_unwrappedKey)
        return;
    // Stored before measuring, so a failure is kept as well, as no lines, until the key changes.
    m_unwrappedKey = key;
    lineBreaks(fonts, 0, m_unwrappedLines);
    m_unwrappedWidth = 0;
    for (const TextLine& line : m_unwrappedLines)
        m_unwrappedWidth = std::max(m_unwrappedWidth, line.width);
}

void Text::measureAt(FontCache& fonts, float width)
{
    MeasuredKey key = keyFor(m_wraps, width);
    if (key == m_linesKey)
        return;
    m_linesKey = key;
    // Copied rather than shared, since placeLines writes origins into m_lines.
    if (!m_wraps || width <= 0) {
        measureUnwrapped(fonts);
        m_lines = m_unwrappedLines;
        return;
    }
    lineBreaks(fonts, width, m_lines);
}

void Text::placeLines(Vec2 size)
{
    float step = m_lineHeight * m_lineSpacing;
    float blockHeight = preferredHeight();
    // With y up, a height of 100, a block of 40 and a fraction of 0.5 give a top of 70, leaving 30
    // above and below.
    float top = size.y - (size.y - blockHeight) * verticalFraction(m_alignment);
    if (m_clipsToRect && blockHeight > size.y)
        top = size.y;
    float across = horizontalFraction(m_alignment);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        TextLine& line = m_lines[i];
        line.origin = {(size.x - line.width) * across, top - step * static_cast<float>(i)};
    }
}

std::unique_ptr<SceneComponent> Text::clone() const
{
    return std::make_unique<Text>(*this);
}

} // namespace platform::ui
