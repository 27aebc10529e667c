#pragma once
// A text label: one string drawn in DejaVu Sans at a size in scene units,
// with a colour, an alignment, optional wrapping at the rectangle's width and
// a line spacing. Markup is not interpreted: "<b>" is drawn as typed.
//
// The layout pass breaks the text into lines with the font's real metrics and
// keeps them until the text, its size, its style, the wrapping or the width
// changes. lines() tells where every line starts in the string, so the app
// can insert breaks of its own there.
//
// A text longer than the scene's display limit is laid out and drawn cut
// after that many characters, ending in "…"; text() still holds it whole.
// One that clips to its rectangle never draws outside it, however long.

#include "platform/ui/Alignment.h"
#include "platform/ui/Color.h"
#include "platform/ui/FontStyle.h"
#include "platform/ui/SceneComponent.h"
#include "platform/ui/TextLine.h"
#include "platform/ui/Vec2.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::ui {

class FontCache;

class Text : public SceneComponent {
public:
    const std::string& text() const { return m_text; }
    void setText(std::string text);

    int fontSize() const { return m_fontSize; }
    void setFontSize(int size);
    FontStyle fontStyle() const { return m_style; }
    void setFontStyle(FontStyle style);

    Color color() const { return m_color; }
    void setColor(Color color) { m_color = color; }
    Alignment alignment() const { return m_alignment; }
    void setAlignment(Alignment alignment) { setLaidOut(m_alignment, alignment); }

    bool wraps() const { return m_wraps; }
    void setWrapping(bool wraps);
    // Distance between lines as a multiple of the font's line height.
    float lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(float spacing) { setLaidOut(m_lineSpacing, spacing); }

    // Shown whole however long it is (a text field's view, whose caret
    // counts in the whole text).
    bool showsWholeText() const { return m_showsWholeText; }
    void setShowsWholeText(bool whole) { setLaidOut(m_showsWholeText, whole); }

    // Drawn inside its own rectangle only; lines taller than the rectangle
    // start at its top, so the first ones show (a list cell's name).
    bool clipsToRect() const { return m_clipsToRect; }
    void setClipsToRect(bool clips) { setLaidOut(m_clipsToRect, clips); }

    // Plain labels let the pointer through to what lies below them.
    void setReceivesHits(bool receives) { m_receivesHits = receives; }
    bool receivesHits() const override { return m_receivesHits; }

    // --- As of the last layout pass -------------------------------------------
    const std::vector<TextLine>& lines() const { return m_lines; }
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    // Height of all lines at the current width; width of the longest line
    // when nothing wraps.
    float preferredHeight() const;
    float preferredWidth() const { return m_unwrappedWidth; }
    float lineHeight() const { return m_lineHeight; }
    // Why the text could not be measured (no font), or empty.
    const std::string& measureError() const { return m_measureError; }

    // --- For the layout pass -----------------------------------------------------
    // Measures without wrapping; cached.
    void measureUnwrapped(FontCache& fonts);
    // Breaks the text at `width`; cached.
    void measureAt(FontCache& fonts, float width);
    // Places the lines in a rectangle of `size`, by the alignment.
    void placeLines(Vec2 size);
    // Times the text was broken into lines, for tests of the cache.
    std::uint64_t measureCount() const { return m_measureCount; }

    std::unique_ptr<SceneComponent> clone() const override;

private:
    struct MeasuredKey {
        std::uint64_t revision = 0;
        int fontSize = 0;
        FontStyle style = FontStyle::Regular;
        bool wraps = false;
        float width = -1;
        int displayLimit = 0;
        bool operator==(const MeasuredKey&) const = default;
    };
    MeasuredKey keyFor(bool wraps, float width) const;
    int displayLimit() const;
    bool lineBreaks(FontCache& fonts, float width, std::vector<TextLine>& lines);

    std::string m_text;
    std::uint64_t m_revision = 1;
    int m_fontSize = 40;
    FontStyle m_style = FontStyle::Regular;
    Color m_color = Color::black();
    Alignment m_alignment = Alignment::UpperLeft;
    bool m_wraps = true;
    float m_lineSpacing = 1;
    bool m_receivesHits = false;
    bool m_showsWholeText = false;
    bool m_clipsToRect = false;

    // Cache. A revision of 0 never matches, so a fresh key always measures.
    MeasuredKey m_unwrappedKey{0};
    std::vector<TextLine> m_unwrappedLines;
    float m_unwrappedWidth = 0;
    MeasuredKey m_linesKey{0};
    std::vector<TextLine> m_lines;
    float m_lineHeight = 0;
    std::string m_measureError;
    std::uint64_t m_measureCount = 0;
};

} // namespace platform::ui
