/*
 * Stores broken lines under a flat byte key; find() and keep() share the key and the length limit,
 * so an overlong text is neither stored nor looked up.
 */
#include "platform/ui/LineBreakCache.h"

#include <cstring>

namespace platform::ui {

std::string LineBreakCache::keyOf(TTF_Font* font, float width, const std::string& text)
{
    // The font's address and the width's bits, then the text: one flat key.
    std::string key(sizeof font + sizeof width, '\0');
    std::memcpy(key.data(), &font, sizeof font);
    // Widths match bit for bit, so even a slightly different width is a separate entry.
    std::memcpy(key.data() + sizeof font, &width, sizeof width);
    key += text;
    return key;
}

const std::vector<TextLine>* LineBreakCache::find(TTF_Font* font, float width, const std::string& text) const
{
    if (text.size() > longestText)
        return nullptr;
    auto found = m_entries.find(keyOf(font, width, text));
    if (found == m_entries.end())
        return nullptr;
    ++m_hits;
    // Points into the map: a later keep() may clear or overwrite the entry, so use it before then.
    return &found->second;
}

void LineBreakCache::keep(TTF_Font* font, float width, const std::string& text, const std::vector<TextLine>& lines)
{
    if (text.size() > longestText)
        return;
    if (m_entries.size() >= capacity)
        m_entries.clear();
    m_entries[keyOf(font, width, text)] = lines;
}

} // namespace platform::ui
