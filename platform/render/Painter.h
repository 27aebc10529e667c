#pragma once
// Draws on an SDL renderer in screen pixels with the scene's convention:
// origin at the lower-left corner, y up. Keeps a stack of clip rectangles
// (each one inside the last) and skips what falls wholly outside the clip.
//
// Shapes come as an object's own rectangle plus its local-to-screen
// transform, so rotated objects (the busy spinner) draw turned; upright ones
// take SDL's faster rectangle paths.

#include "platform/ui/Color.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Transform2D.h"

#include <SDL2/SDL.h>

#include <vector>

namespace platform::render {

class Painter {
public:
    Painter(SDL_Renderer* renderer, int width, int height);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    SDL_Renderer* renderer() const { return m_renderer; }

    void clear(ui::Color color);

    // Fills `local` (in the object's own coordinates) mapped by `toScreen`.
    void fill(const ui::Rect& local, const ui::Transform2D& toScreen, ui::Color color);
    // Draws the part `source` (texture pixels, top-left origin; empty for
    // all of it) of a texture into `local`, tinted by `tint` (its alpha is
    // the opacity).
    void drawTexture(SDL_Texture* texture, const SDL_Rect& source, const ui::Rect& local,
                     const ui::Transform2D& toScreen, ui::Color tint);

    // Clipping in screen pixels. A pushed rectangle is cut to the one below.
    void pushClip(const ui::Rect& screenRect);
    void popClip();
    // Replaces every pushed clip: `screenRect`, or none when null.
    void setClip(const ui::Rect* screenRect);
    bool isClipped() const { return !m_clips.empty(); }
    // True when a screen rectangle lies wholly outside the screen or the clip.
    bool isHidden(const ui::Rect& screenRect) const;

    // The screen rectangle around `local` mapped by `toScreen`.
    static ui::Rect boundsOf(const ui::Rect& local, const ui::Transform2D& toScreen);

private:
    SDL_FRect toSdl(const ui::Rect& screenRect) const;
    void applyClip();
    void drawQuad(SDL_Texture* texture, const SDL_Rect& source, const ui::Rect& local,
                  const ui::Transform2D& toScreen, ui::Color color);

    SDL_Renderer* m_renderer;
    int m_width;
    int m_height;
    std::vector<ui::Rect> m_clips;
};

} // namespace platform::render
