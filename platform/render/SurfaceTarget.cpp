/*
 * Pairs a memory surface with a software renderer that draws straight into it, so the finished
 * pixels can be read from the surface without asking the renderer. Reading converts them to RGBA,
 * and saving encodes that copy as PNG.
 */
#include "platform/render/SurfaceTarget.h"

#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"

namespace platform::render {

Result<std::unique_ptr<SurfaceTarget>> SurfaceTarget::create(int width, int height)
{
    // Refuses sizes the picture codec could not take, before any memory is allocated.
    if (width < 1 || height < 1 || width > PictureCodec::largestSide || height > PictureCodec::largestSide)
        return makeError("an off-screen picture of " + std::to_string(width) + " x " + std::to_string(height)
                         + " is not possible");
    auto target = std::make_unique<SurfaceTarget>(Token{});
    target->m_width = width;
    target->m_height = height;
    // ARGB8888 is the format SDL's software blitters are fastest with.
    target->m_surface.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!target->m_surface)
        return makeError(std::string("cannot make an off-screen surface: ") + SDL_GetError());
    // The renderer keeps using the surface. m_surface is declared before m_renderer, so the
    // renderer is destroyed first; keep that order.
    target->m_renderer.reset(SDL_CreateSoftwareRenderer(target->m_surface.get()));
    if (!target->m_renderer)
        return makeError(std::string("cannot make the software renderer: ") + SDL_GetError());
    SDL_SetRenderDrawBlendMode(target->m_renderer.get(), SDL_BLENDMODE_BLEND);
    return target;
}

Image SurfaceTarget::readPixels() const
{
    Image image;
    image.width = m_width;
    image.height = m_height;
    image.rgba.resize(image.byteSize());
    SDL_Surface* surface = m_surface.get();
    // Some surfaces expose valid pixels only while locked.
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    // The source uses the surface's own pitch because its rows may be padded; the result's rows
    // are exactly width * 4 bytes.
    SDL_ConvertPixels(m_width, m_height, surface->format->format, surface->pixels, surface->pitch,
                      SDL_PIXELFORMAT_RGBA32, image.rgba.data(), m_width * 4);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    return image;
}

Status SurfaceTarget::savePng(const std::string& path) const
{
    auto png = PictureCodec::encodePng(readPixels());
    if (!png.ok())
        return makeError("cannot encode the screenshot: " + png.errorText());
    return writeFileAtomically(path, std::span<const std::uint8_t>(*png));
}

} // namespace platform::render
