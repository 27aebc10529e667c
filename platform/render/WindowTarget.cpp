/*
 * Opens a window scaled to the desktop and gives it a renderer whose logical size is the full
 * screen size, so drawing code never deals with the window's real size. Creation runs in order:
 * measure the desktop, make the window, make the renderer, then set its scaling and blending.
 */
#include "platform/render/WindowTarget.h"

#include "platform/runtime/DebugLog.h"

#include <algorithm>
#include <cmath>

namespace platform::render {

void WindowTarget::fitToDesktop(int screenWidth, int screenHeight, int desktopWidth, int desktopHeight,
                                int& windowWidth, int& windowHeight)
{
    double scale = 1.0;
    // With no known desktop area the scale stays 1.
    if (desktopWidth > 0 && desktopHeight > 0) {
        // The tighter side decides. A 1080 x 2340 screen on a 1920 x 1080 desktop gives 1.6 and
        // about 0.415, so the window becomes 449 x 972.
        scale = std::min({1.0, 0.9 * desktopWidth / screenWidth, 0.9 * desktopHeight / screenHeight});
    }
    windowWidth = std::max(1, static_cast<int>(std::lround(screenWidth * scale)));
    windowHeight = std::max(1, static_cast<int>(std::lround(screenHeight * scale)));
}

Result<std::unique_ptr<WindowTarget>> WindowTarget::create(const std::string& title, int screenWidth,
                                                           int screenHeight)
{
    if (screenWidth < 1 || screenHeight < 1)
        return makeError("a window needs a screen size above 0");
    auto target = std::make_unique<WindowTarget>(Token{});
    target->m_screenWidth = screenWidth;
    target->m_screenHeight = screenHeight;

    SDL_Rect desktop{0, 0, 0, 0};
    // A failed query leaves a zero area, which fitToDesktop() takes as unknown.
    if (SDL_GetDisplayUsableBounds(0, &desktop) != 0)
        desktop = {0, 0, 0, 0};
    int width = 0;
    int height = 0;
    fitToDesktop(screenWidth, screenHeight, desktop.w, desktop.h, width, height);

    // SDL reads this hint when a texture is created, so it must be set before any texture is made.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    target->m_window.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                            height, SDL_WINDOW_ALLOW_HIGHDPI));
    if (!target->m_window)
        return makeError(std::string("cannot open the window: ") + SDL_GetError());

    target->m_renderer.reset(SDL_CreateRenderer(target->m_window.get(), -1, SDL_RENDERER_ACCELERATED));
    if (!target->m_renderer) {
        debugLog(std::string("render: no accelerated renderer (") + SDL_GetError() + "), drawing in software");
        // The handle is empty here, so the second attempt replaces nothing.
        target->m_renderer.reset(SDL_CreateRenderer(target->m_window.get(), -1, SDL_RENDERER_SOFTWARE));
    }
    if (!target->m_renderer)
        return makeError(std::string("cannot make a renderer for the window: ") + SDL_GetError());
    SDL_RenderSetLogicalSize(target->m_renderer.get(), screenWidth, screenHeight);
    SDL_SetRenderDrawBlendMode(target->m_renderer.get(), SDL_BLENDMODE_BLEND);
    return target;
}

} // namespace platform::render
