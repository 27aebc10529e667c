#pragma once
// Lines of short texts as last broken, by font, width and text. A list shown
// again (after a back step, or a pool's rows filled anew) brings the same
// titles back to the same widths; their lines are taken from here instead of
// measuring every candidate line with the font again.
//
// Only short texts are kept (titles, labels, names); long ones are broken
// each time. When full, the cache starts again empty.

#include "platform/ui/TextLine.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct _TTF_Font;
typedef struct _TTF_Font TTF_Font;

namespace platform::ui {

class LineBreakCache {
public:
    static constexpr std::size_t longestText = 512; // bytes
    static constexpr std::size_t capacity = 4096;   // texts

    // Null when not kept.
    const std::vector<TextLine>* find(TTF_Font* font, float width, const std::string& text) const;
    void keep(TTF_Font* font, float width, const std::string& text, const std::vector<TextLine>& lines);

    // Counts, for tests and benchmarks.
    std::size_t size() const { return m_entries.size(); }
    std::size_t hits() const { return m_hits; }

private:
    static std::string keyOf(TTF_Font* font, float width, const std::string& text);

    std::unordered_map<std::string, std::vector<TextLine>> m_entries;
    mutable std::size_t m_hits = 0;
};

} // namespace platform::ui
