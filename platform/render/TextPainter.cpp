/*
 * Caches one white texture per pair of font and text, so a line that stays on screen is rendered
 * once. Each lookup stamps the entry with the current frame number, and endFrame() uses the stamps
 * to drop old entries before it advances the number.
 */
#include "platform/render/TextPainter.h"

#include "platform/runtime/DebugLog.h"

#include <SDL2/SDL_ttf.h>

namespace platform::render {

TextPainter::TextPainter(SDL_Renderer* renderer) : m_renderer(renderer) {}

TextPainter::LineTexture TextPainter::line(TTF_Font* font, const std::string& text)
{
    if (!font || text.empty())
        return {};
    auto key = std::make_pair(font, text);
    auto found = m_lines.find(key);
    if (found == m_lines.end()) {
        Entry entry;
        SurfaceHandle surface(TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255}));
        if (surface) {
            entry.texture.reset(SDL_CreateTextureFromSurface(m_renderer, surface.get()));
            entry.width = surface->w;
            entry.height = surface->h;
        }
        if (!entry.texture)
            debugLog(std::string("render: cannot draw a line of text: ") + SDL_GetError());
        // A failed line is stored too, with a null texture, so it is not retried or logged again
        // while its entry lives.
        found = m_lines.emplace(std::move(key), std::move(entry)).first;
    }
    found->second.lastUsed = m_frame;
    return {found->second.texture.get(), found->second.width, found->second.height};
}

void TextPainter::endFrame()
{
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        // An entry last used in frame 10 goes at the end of frame 100.
        if (m_frame - it->second.lastUsed >= keepFrames)
            it = m_lines.erase(it);
        else
            ++it;
    }
    ++m_frame;
}

} // namespace platform::render
