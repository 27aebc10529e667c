#include "platform/ui/TextWrapper.h"

#include "platform/ui/FontCache.h"
#include "platform/ui/Utf8.h"

#include <algorithm>
#include <cstdint>

namespace platform::ui {

namespace {

// A character with the combining marks that follow it: the smallest piece a
// line may break between.
struct Cluster {
    std::size_t begin = 0; // byte index
    std::size_t end = 0;
    int character = 0; // index of its first code point
    bool space = false;
};

char32_t decode(const std::string& s, std::size_t at, std::size_t& length) { return Utf8::decode(s, at, length); }

bool isCombiningMark(char32_t cp)
{
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF)
        || (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F) || cp == 0x200D;
}

bool isBreakSpace(char32_t cp) { return cp == ' ' || cp == '\t'; }

// Spans of more clusters than this are searched for their widest prefix
// that fits, so that a line is found without measuring the rest of a long
// word; shorter ones are measured whole.
constexpr std::size_t longSpan = 256;
// The first guess at a line's length in clusters.
constexpr std::size_t firstGuess = 16;

// The clusters of text[begin, end); `character` counts code points from the
// start of the whole text.
std::vector<Cluster> clustersOf(const std::string& text, std::size_t begin, std::size_t end, int& character)
{
    std::vector<Cluster> clusters;
    std::size_t at = begin;
    while (at < end) {
        std::size_t length = 1;
        char32_t cp = decode(text, at, length);
        if (!clusters.empty() && isCombiningMark(cp)) {
            clusters.back().end = at + length;
        } else {
            clusters.push_back({at, at + length, character, isBreakSpace(cp)});
        }
        at += length;
        ++character;
    }
    return clusters;
}

class ParagraphWrapper {
public:
    ParagraphWrapper(FontCache& fonts, TTF_Font* font, const std::string& text, float maxWidth,
                     std::vector<TextLine>& lines)
        : m_fonts(fonts), m_font(font), m_text(text), m_maxWidth(maxWidth), m_lines(lines)
    {
    }

    Status run(std::size_t begin, std::size_t end, int& character)
    {
        int firstCharacter = character;
        m_clusters = clustersOf(m_text, begin, end, character);
        findWordEnds();
        if (m_clusters.empty())
            return emitEmpty(begin, firstCharacter);
        if (m_maxWidth <= 0)
            return emit(0, visibleEnd(0, m_clusters.size()));
        return wrap();
    }

private:
    Status wrap()
    {
        std::size_t lineStart = 0;
        const std::size_t count = m_clusters.size();
        while (lineStart < count) {
            std::size_t fitEnd = lineStart; // end of the last word that fits
            std::size_t next = lineStart;
            while (next < count) {
                std::size_t wordEnd = endOfWord(next);
                auto wide = tooWide(lineStart, wordEnd);
                if (!wide.ok())
                    return wide.error();
                if (*wide)
                    break;
                fitEnd = wordEnd;
                next = wordEnd;
                while (next < count && m_clusters[next].space)
                    ++next;
            }
            if (next >= count && fitEnd > lineStart) {
                // The rest of the paragraph fits.
                return emit(lineStart, visibleEnd(lineStart, count));
            }
            if (fitEnd > lineStart) {
                if (Status s = emit(lineStart, fitEnd); !s.ok())
                    return s;
                lineStart = next;
                continue;
            }
            // The first word alone is too wide: break it between characters.
            auto split = widestFit(lineStart, endOfWord(lineStart));
            if (!split.ok())
                return split.error();
            if (Status s = emit(lineStart, *split); !s.ok())
                return s;
            lineStart = *split;
        }
        return Status::success();
    }

    // A word is the spaces before it (only at a paragraph's start, since
    // breaks skip the others) and its characters up to the next space.
    std::size_t endOfWord(std::size_t from) const { return m_wordEnds[from]; }

    // Every cluster's end of word, found once from the back, so that the
    // lines of a long word do not each walk to its end.
    void findWordEnds()
    {
        const std::size_t count = m_clusters.size();
        m_wordEnds.assign(count + 1, count);
        for (std::size_t at = count; at-- > 0;) {
            const bool lastOfWord = !m_clusters[at].space && (at + 1 == count || m_clusters[at + 1].space);
            m_wordEnds[at] = lastOfWord ? at + 1 : m_wordEnds[at + 1];
        }
    }

    bool exceeds(float width) const { return width > m_maxWidth + 0.01f; }

    // Whether the line [from, to) is wider than the room.
    Result<bool> tooWide(std::size_t from, std::size_t to)
    {
        if (to - from > longSpan) {
            auto end = widestFittingEnd(from, to);
            if (!end.ok())
                return end.error();
            return *end < to;
        }
        auto width = measure(from, to);
        if (!width.ok())
            return width.error();
        return exceeds(*width);
    }

    Result<bool> prefixFits(std::size_t from, std::size_t length)
    {
        auto width = measure(from, from + length);
        if (!width.ok())
            return width.error();
        return !exceeds(*width);
    }

    // The end of the widest prefix of a long span [from, to) that fits
    // (`from` when not even one cluster does). Widths grow with the text, so
    // the search steps outwards from a guess, the length of the last line
    // found this way (the lines of a long word are alike), until a length
    // that fits and one that does not enclose the answer, then halves.
    Result<std::size_t> widestFittingEnd(std::size_t from, std::size_t to)
    {
        const Search search{m_clusters[from].begin, m_clusters[to - 1].end};
        if (m_lastSearch.firstByte == search.firstByte && m_lastSearch.endByte == search.endByte)
            return from + m_lastSearch.length;
        const std::size_t span = to - from;
        std::size_t fitting = 0;        // the longest length known to fit
        std::size_t tooWide = span + 1; // the shortest known not to
        std::size_t probe = std::clamp(m_lastLineLength, std::size_t{1}, span);
        auto fits = prefixFits(from, probe);
        if (!fits.ok())
            return fits.error();
        if (*fits) {
            fitting = probe;
            for (std::size_t step = 1; fitting < span; step *= 2) {
                probe = std::min(span, fitting + step);
                fits = prefixFits(from, probe);
                if (!fits.ok())
                    return fits.error();
                if (!*fits) {
                    tooWide = probe;
                    break;
                }
                fitting = probe;
            }
        } else {
            tooWide = probe;
            for (std::size_t step = 1; tooWide > 1; step *= 2) {
                probe = tooWide - std::min(step, tooWide - 1);
                fits = prefixFits(from, probe);
                if (!fits.ok())
                    return fits.error();
                if (*fits) {
                    fitting = probe;
                    break;
                }
                tooWide = probe;
            }
        }
        while (tooWide - fitting > 1) {
            const std::size_t middle = fitting + (tooWide - fitting) / 2;
            fits = prefixFits(from, middle);
            if (!fits.ok())
                return fits.error();
            (*fits ? fitting : tooWide) = middle;
        }
        if (fitting > 0 && fitting < span)
            m_lastLineLength = fitting;
        m_lastSearch = {search.firstByte, search.endByte, fitting};
        return from + fitting;
    }

    std::size_t visibleEnd(std::size_t from, std::size_t to) const
    {
        while (to > from && m_clusters[to - 1].space)
            --to;
        return to;
    }

    Result<float> measure(std::size_t from, std::size_t to)
    {
        if (to <= from)
            return 0.0f;
        auto width = m_fonts.lineWidth(m_font, TextWrapper::displayForm(m_text, m_clusters[from].begin,
                                                                          m_clusters[to - 1].end));
        if (!width.ok())
            return width.error();
        return static_cast<float>(*width);
    }

    // The largest end in (from, to) whose line still fits; at least one
    // character so that every line makes progress.
    Result<std::size_t> widestFit(std::size_t from, std::size_t to)
    {
        if (to - from > longSpan) {
            auto end = widestFittingEnd(from, to);
            if (!end.ok())
                return end.error();
            return std::max(*end, from + 1);
        }
        std::size_t low = from + 1; // always allowed
        std::size_t high = to;      // known not to fit
        while (high - low > 1) {
            std::size_t middle = low + (high - low) / 2;
            auto width = measure(from, middle);
            if (!width.ok())
                return width.error();
            if (exceeds(*width))
                high = middle;
            else
                low = middle;
        }
        return low;
    }

    Status emit(std::size_t from, std::size_t visibleTo)
    {
        TextLine line;
        line.firstByte = m_clusters[from].begin;
        line.firstCharacter = m_clusters[from].character;
        if (visibleTo > from) {
            line.text = TextWrapper::displayForm(m_text, m_clusters[from].begin, m_clusters[visibleTo - 1].end);
            auto width = m_fonts.lineWidth(m_font, line.text);
            if (!width.ok())
                return width.error();
            line.width = static_cast<float>(*width);
        }
        m_lines.push_back(std::move(line));
        return Status::success();
    }

    Status emitEmpty(std::size_t at, int character)
    {
        TextLine line;
        line.firstByte = at;
        line.firstCharacter = character;
        m_lines.push_back(std::move(line));
        return Status::success();
    }

    FontCache& m_fonts;
    TTF_Font* m_font;
    const std::string& m_text;
    float m_maxWidth;
    std::vector<TextLine>& m_lines;
    std::vector<Cluster> m_clusters;
    std::vector<std::size_t> m_wordEnds;
    // The last long-span search, by its place in the whole text: asking
    // whether a long word fits and then where to break it is one search.
    struct Search {
        std::size_t firstByte = 0;
        std::size_t endByte = 0;
        std::size_t length = 0; // in clusters
    };
    Search m_lastSearch;
    std::size_t m_lastLineLength = firstGuess;
};

} // namespace

std::string TextWrapper::displayForm(const std::string& text, std::size_t begin, std::size_t end)
{
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] == '\t')
            out += "    ";
        else if (text[i] != '\r')
            out += text[i];
    }
    return out;
}

Result<std::vector<TextLine>> TextWrapper::wrap(FontCache& fonts, TTF_Font* font, const std::string& text,
                                                float maxWidth)
{
    std::vector<TextLine> lines;
    if (text.empty())
        return lines;
    ParagraphWrapper paragraph(fonts, font, text, maxWidth, lines);
    int character = 0;
    std::size_t begin = 0;
    while (true) {
        std::size_t newline = text.find('\n', begin);
        std::size_t end = newline == std::string::npos ? text.size() : newline;
        if (Status s = paragraph.run(begin, end, character); !s.ok())
            return s.error();
        if (newline == std::string::npos)
            break;
        ++character; // the newline itself
        begin = newline + 1;
    }
    return lines;
}

} // namespace platform::ui
