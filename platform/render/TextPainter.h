#pragma once
// Turns lines of text into textures and keeps them while they are drawn.
// Each line is drawn once, white on clear, with SDL_ttf (FreeType and
// HarfBuzz, so combining marks such as the U+0336 stroke sit on their
// letters); the renderer tints it to the text's colour when it copies it.
// Lines not drawn for a while are let go.

#include "platform/render/SdlHandles.h"

#include <SDL2/SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

struct _TTF_Font;
typedef struct _TTF_Font TTF_Font;

namespace platform::render {

class TextPainter {
public:
    explicit TextPainter(SDL_Renderer* renderer);

    struct LineTexture {
        SDL_Texture* texture = nullptr; // null when the line draws nothing
        int width = 0;
        int height = 0;
    };

    // The texture of one line in `font`. An empty line, or one the font
    // library cannot draw (with one log line), has no texture.
    LineTexture line(TTF_Font* font, const std::string& text);

    // Ends a drawn frame: textures not used in the last `keepFrames`
    // frames are destroyed.
    void endFrame();
    std::size_t cachedCount() const { return m_lines.size(); }

    static constexpr std::int64_t keepFrames = 90;

private:
    struct Entry {
        TextureHandle texture;
        int width = 0;
        int height = 0;
        std::int64_t lastUsed = 0;
    };

    SDL_Renderer* m_renderer;
    std::map<std::pair<TTF_Font*, std::string>, Entry> m_lines;
    std::int64_t m_frame = 0;
};

} // namespace platform::render
