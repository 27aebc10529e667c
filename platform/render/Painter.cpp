/*
 * Turns rectangles in an object's own coordinates into SDL draw calls. fill and drawTexture map
 * the rectangle to screen bounds, drop it if the clip hides it, then use SDL's rectangle calls or,
 * for what those cannot show, the two triangles of drawQuad. Coordinates stay y up until they are
 * handed to SDL, where toSdl, drawQuad and applyClip flip them. The last entry of m_clips is the
 * clip in force, and changes to the stack reach SDL through applyClip.
 */
#include "platform/render/Painter.h"

#include <algorithm>
#include <cmath>

namespace platform::render {

namespace {

// Clamps before the cast, as a value outside 0 to 255 would wrap in a Uint8. 0.5 gives 127.5,
// which rounds to 128.
Uint8 channel(float fraction) { return static_cast<Uint8>(std::lround(std::clamp(fraction, 0.0f, 1.0f) * 255.0f)); }

SDL_Color sdlColor(ui::Color color) { return {channel(color.r), channel(color.g), channel(color.b), channel(color.a)}; }

} // namespace

Painter::Painter(SDL_Renderer* renderer, int width, int height)
    : m_renderer(renderer), m_width(width), m_height(height)
{
    // The clip belongs to the SDL renderer and outlives this object, so it is cleared here to
    // match the empty m_clips, and again on destruction.
    SDL_RenderSetClipRect(m_renderer, nullptr);
}

Painter::~Painter() { SDL_RenderSetClipRect(m_renderer, nullptr); }

void Painter::clear(ui::Color color)
{
    SDL_Color c = sdlColor(color);
    SDL_SetRenderDrawColor(m_renderer, c.r, c.g, c.b, c.a);
    SDL_RenderClear(m_renderer);
}

// Takes the extremes of all four corners, because after a turn any corner may be the outermost: a
// 10 by 10 square turned 45 degrees has bounds about 14.1 wide.
ui::Rect Painter::boundsOf(const ui::Rect& local, const ui::Transform2D& toScreen)
{
    ui::Vec2 corners[4] = {toScreen.apply({local.left(), local.bottom()}),
                           toScreen.apply({local.right(), local.bottom()}),
                           toScreen.apply({local.right(), local.top()}), toScreen.apply({local.left(), local.top()})};
    float left = corners[0].x, right = corners[0].x, bottom = corners[0].y, top = corners[0].y;
    for (const ui::Vec2& p : corners) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    return {left, bottom, right - left, top - bottom};
}

// Testing the last clip alone is enough, since pushClip has already cut it to those below.
bool Painter::isHidden(const ui::Rect& screenRect) const
{
    ui::Rect visible = m_clips.empty() ? ui::Rect{0, 0, static_cast<float>(m_width), static_cast<float>(m_height)}
                                       : m_clips.back();
    return screenRect.intersected(visible).empty();
}

SDL_FRect Painter::toSdl(const ui::Rect& screenRect) const
{
    // SDL measures down from the top, so the upper edge becomes y: on a 600 high screen, a
    // rectangle at y 100 and 50 high starts at 450.
    return {screenRect.x, static_cast<float>(m_height) - screenRect.top(), screenRect.width, screenRect.height};
}

void Painter::fill(const ui::Rect& local, const ui::Transform2D& toScreen, ui::Color color)
{
    if (color.a <= 0.0f || local.empty())
        return;
    ui::Rect bounds = boundsOf(local, toScreen);
    if (isHidden(bounds))
        return;
    // A mirrored fill needs no quad: its bounds have a positive size and one colour looks the same
    // flipped.
    if (!toScreen.isAxisAligned()) {
        drawQuad(nullptr, {}, local, toScreen, color);
        return;
    }
    SDL_Color c = sdlColor(color);
    // The test uses the rounded alpha, so 0.999 already counts as opaque. Blending is switched
    // back on after the fill for whatever draws next.
    SDL_SetRenderDrawBlendMode(m_renderer, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(m_renderer, c.r, c.g, c.b, c.a);
    SDL_FRect target = toSdl(bounds);
    SDL_RenderFillRectF(m_renderer, &target);
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
}

void Painter::drawTexture(SDL_Texture* texture, const SDL_Rect& source, const ui::Rect& local,
                          const ui::Transform2D& toScreen, ui::Color tint)
{
    if (!texture || tint.a <= 0.0f || local.empty())
        return;
    ui::Rect bounds = boundsOf(local, toScreen);
    if (isHidden(bounds))
        return;
    // Bounds carry no direction, so a plain copy would show a mirrored texture unmirrored. The
    // quad ties each texture corner to its own mapped corner.
    bool mirrored = toScreen.a < 0 || toScreen.d < 0;
    if (!toScreen.isAxisAligned() || mirrored) {
        drawQuad(texture, source, local, toScreen, tint);
        return;
    }
    SDL_Color c = sdlColor(tint);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // SDL keeps these settings on the texture between draws, so each draw sets them again, even
    // for a white tint.
    SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(texture, c.a);
    SDL_FRect target = toSdl(bounds);
    const SDL_Rect* part = source.w > 0 && source.h > 0 ? &source : nullptr;
    SDL_RenderCopyF(m_renderer, texture, part, &target);
}

void Painter::drawQuad(SDL_Texture* texture, const SDL_Rect& source, const ui::Rect& local,
                       const ui::Transform2D& toScreen, ui::Color color)
{
    // Texture coordinates of the part drawn, as fractions.
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    // A source 64 wide at x 32 in a texture 256 wide gives u 0.125 to 0.375. If the size query
    // fails, the sizes stay 0 and the whole texture is used instead of dividing by zero.
    if (texture && source.w > 0 && source.h > 0) {
        int tw = 0, th = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
        if (tw > 0 && th > 0) {
            u0 = static_cast<float>(source.x) / tw;
            v0 = static_cast<float>(source.y) / th;
            u1 = static_cast<float>(source.x + source.w) / tw;
            v1 = static_cast<float>(source.y + source.h) / th;
        }
    }
    SDL_Color c = sdlColor(color);
    auto vertex = [&](float x, float y, float u, float v) {
        ui::Vec2 p = toScreen.apply({x, y});
        return SDL_Vertex{{p.x, static_cast<float>(m_height) - p.y}, c, {u, v}};
    };
    // Texture rows run top down, the object's y runs bottom up.
    SDL_Vertex vertices[4] = {vertex(local.left(), local.top(), u0, v0), vertex(local.right(), local.top(), u1, v0),
                              vertex(local.right(), local.bottom(), u1, v1),
                              vertex(local.left(), local.bottom(), u0, v1)};
    // Two triangles sharing the diagonal from top left to bottom right.
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    // No colour or alpha modulation is set here, since SDL_RenderGeometry takes the tint from the
    // vertices.
    if (texture)
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(m_renderer, texture, vertices, 4, indices, 6);
}

void Painter::pushClip(const ui::Rect& screenRect)
{
    // Cutting to the previous entry keeps each clip inside the one below, which isHidden and
    // applyClip rely on when they read only the last.
    ui::Rect clip = m_clips.empty() ? screenRect : screenRect.intersected(m_clips.back());
    m_clips.push_back(clip);
    applyClip();
}

void Painter::popClip()
{
    if (!m_clips.empty())
        m_clips.pop_back();
    applyClip();
}

void Painter::setClip(const ui::Rect* screenRect)
{
    // A deeper stack never counts as unchanged for a given rectangle, even if its first entry
    // matches, because its last entry is the one in force.
    bool unchanged = screenRect ? (m_clips.size() == 1 && m_clips.front() == *screenRect) : m_clips.empty();
    if (unchanged)
        return;
    m_clips.clear();
    if (screenRect)
        m_clips.push_back(*screenRect);
    applyClip();
}

void Painter::applyClip()
{
    if (m_clips.empty()) {
        SDL_RenderSetClipRect(m_renderer, nullptr);
        return;
    }
    // Whole pixels that the clip covers at least half of, as SDL clips by
    // pixel; an empty clip still has to clip everything.
    const ui::Rect& clip = m_clips.back();
    // Rounds the edges rather than the width, so clips that share an edge meet without a gap: 10.4
    // to 20.6 becomes 10 to 21, 11 pixels wide.
    int left = static_cast<int>(std::lround(clip.left()));
    int right = static_cast<int>(std::lround(clip.right()));
    int top = m_height - static_cast<int>(std::lround(clip.top()));
    int bottom = m_height - static_cast<int>(std::lround(clip.bottom()));
    SDL_Rect pixels{left, top, std::max(0, right - left), std::max(0, bottom - top)};
    // Thin clips end here too: 10.1 to 10.4 rounds to 10 on both sides.
    if (pixels.w == 0 || pixels.h == 0)
        pixels = {-1, -1, 1, 1}; // outside the target: nothing draws
    SDL_RenderSetClipRect(m_renderer, &pixels);
}

} // namespace platform::render
