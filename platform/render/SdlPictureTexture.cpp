/*
 * Turns RGBA pixels into a static SDL texture on one renderer, converting them to ARGB8888 on the
 * way. When a step fails, the caller gets null and a reason in `error`, and the local handle frees
 * a texture already made.
 */
#include "platform/render/SdlPictureTexture.h"

#include "platform/image/Image.h"

#include <string>
#include <vector>

namespace platform::render {

std::unique_ptr<SdlPictureTexture> SdlPictureTexture::upload(SDL_Renderer* renderer, const Image& image,
                                                             std::string& error)
{
    // A buffer shorter than its declared size would make the conversion below read past its end.
    if (image.empty() || image.rgba.size() < image.byteSize()) {
        error = "the picture has no pixels";
        return nullptr;
    }
    // ARGB8888 is what SDL's software blitters copy fastest.
    TextureHandle texture(
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, image.width, image.height));
    if (!texture) {
        error = SDL_GetError();
        return nullptr;
    }
    std::vector<std::uint8_t> argb(image.byteSize());
    // Rows are tightly packed at 4 bytes a pixel: a picture 100 pixels wide has 400-byte rows.
    if (SDL_ConvertPixels(image.width, image.height, SDL_PIXELFORMAT_RGBA32, image.rgba.data(), image.width * 4,
                          SDL_PIXELFORMAT_ARGB8888, argb.data(), image.width * 4)
            != 0
        || SDL_UpdateTexture(texture.get(), nullptr, argb.data(), image.width * 4) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    // Lets the picture's alpha mix it with what is already drawn.
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    return std::make_unique<SdlPictureTexture>(renderer, std::move(texture));
}

} // namespace platform::render
