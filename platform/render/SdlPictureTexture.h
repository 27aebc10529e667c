#pragma once
// A picture's texture on one SDL renderer. The picture owns it (see
// ui::PictureTexture), so the texture goes when releaseUnused() lets the
// picture go.

#include "platform/render/SdlHandles.h"
#include "platform/ui/PictureTexture.h"

namespace platform {
struct Image;
}

namespace platform::render {

class SdlPictureTexture : public ui::PictureTexture {
public:
    // Uploads the picture's pixels; null (with the SDL error in `error`)
    // when the renderer cannot take them.
    static std::unique_ptr<SdlPictureTexture> upload(SDL_Renderer* renderer, const Image& image, std::string& error);

    SdlPictureTexture(SDL_Renderer* renderer, TextureHandle texture)
        : m_renderer(renderer), m_texture(std::move(texture))
    {
    }

    SDL_Renderer* renderer() const { return m_renderer; }
    SDL_Texture* texture() const { return m_texture.get(); }

private:
    SDL_Renderer* m_renderer;
    TextureHandle m_texture;
};

} // namespace platform::render
