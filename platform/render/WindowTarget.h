#pragma once
// The desktop window the app is drawn in: phone-shaped, the screen's size
// scaled down to fit the desktop. The renderer draws in screen pixels and
// SDL scales them to the window; SDL also maps mouse positions back into
// screen pixels. Needs SDL's video started (SdlVideo).

#include "platform/base/Result.h"
#include "platform/render/SdlHandles.h"

#include <memory>
#include <string>

namespace platform::render {

class WindowTarget {
public:
    static Result<std::unique_ptr<WindowTarget>> create(const std::string& title, int screenWidth,
                                                        int screenHeight);

    SDL_Window* window() const { return m_window.get(); }
    SDL_Renderer* renderer() const { return m_renderer.get(); }
    Uint32 windowId() const { return SDL_GetWindowID(m_window.get()); }
    int screenWidth() const { return m_screenWidth; }
    int screenHeight() const { return m_screenHeight; }

    void present() { SDL_RenderPresent(m_renderer.get()); }

    // The window's size for a screen of this size on a desktop area of the
    // given size: as large as fits in 90% of it, never larger than the screen.
    static void fitToDesktop(int screenWidth, int screenHeight, int desktopWidth, int desktopHeight,
                             int& windowWidth, int& windowHeight);

private:
    struct Token {};

public:
    explicit WindowTarget(Token) {}

private:
    int m_screenWidth = 0;
    int m_screenHeight = 0;
    WindowHandle m_window;
    RendererHandle m_renderer;
};

} // namespace platform::render
