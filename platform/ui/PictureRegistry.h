#pragma once
// Every picture the app has made, kept until releaseUnused() finds that
// nothing holds it any more (no widget, no member, no pending code): then the
// picture's pixels and the renderer's texture go. This is the "release
// assets that nothing references" of a panel change.

#include "platform/image/Image.h"
#include "platform/ui/Picture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class PictureRegistry {
public:
    Picture add(Image image, std::string name = {});

    // Frees every picture only the registry still holds; returns how many.
    int releaseUnused();

    std::size_t count() const { return m_pictures.size(); }
    // Pictures that have a renderer texture attached.
    std::size_t textureCount() const;
    // Bytes of pixels the registry keeps alive.
    std::size_t byteCount() const;

    // For the renderer: attach or read the texture of a picture.
    void attachTexture(const Picture& picture, std::unique_ptr<PictureTexture> texture);
    PictureTexture* texture(const Picture& picture) const { return picture.texture(); }

private:
    std::vector<std::shared_ptr<Picture::Data>> m_pictures;
    std::uint64_t m_nextId = 1;
};

} // namespace platform::ui
