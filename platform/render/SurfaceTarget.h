#pragma once
// An off-screen picture to draw into: an SDL surface with SDL's software
// renderer on it. Needs no display and no SDL_Init, so headless runs, tests
// and benchmarks draw with exactly the code the window uses.

#include "platform/base/Result.h"
#include "platform/image/Image.h"
#include "platform/render/SdlHandles.h"

#include <memory>
#include <string>

namespace platform::render {

class SurfaceTarget {
public:
    static Result<std::unique_ptr<SurfaceTarget>> create(int width, int height);

    SDL_Renderer* renderer() const { return m_renderer.get(); }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // What has been drawn so far, as RGBA rows, top row first.
    Image readPixels() const;
    // Writes readPixels() as a PNG file (written whole, then renamed).
    Status savePng(const std::string& path) const;

private:
    struct Token {};

public:
    explicit SurfaceTarget(Token) {}

private:
    int m_width = 0;
    int m_height = 0;
    SurfaceHandle m_surface;
    RendererHandle m_renderer;
};

} // namespace platform::render
