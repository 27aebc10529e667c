#pragma once
// Every picture the app has made, kept until releaseUnused() finds that
// nothing holds it any more (no widget, no member, no pending code): then the
// picture's pixels and the renderer's texture go. This is the "release
// assets that nothing references" of a panel change.
//
// Pixels kept are also held under a memory limit: when a new picture takes
// them over it, pictures nothing holds are released, oldest first, until
// they fit again (or none is left to release; shown pictures always stay).

#include "platform/image/Image.h"
#include "platform/ui/Picture.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class PictureRegistry {
public:
    Picture add(Image image, std::string name = {});

    // Frees every picture only the registry still holds; returns how many.
    int releaseUnused();
    // Lets go of the caller's handle and, when nothing else holds the
    // picture, frees it now, rather than at the memory limit or the next
    // releaseUnused(): for a picture known to be done with, since the
    // registry never hands an unheld picture out again. Whether it went.
    bool releaseNow(Picture picture);

    // Where the pixels of released pictures go to be freed. Handing back a
    // few hundred pictures' memory to the system takes tens of
    // milliseconds, so the scene has its workers do it; textures are always
    // released here, on the frame thread. Without one, pixels are freed here.
    using PixelDisposer = std::function<void(std::vector<std::vector<std::uint8_t>> pixels)>;
    void setPixelDisposer(PixelDisposer disposer) { m_disposer = std::move(disposer); }

    // Bytes of pixels the registry may keep before it releases unheld
    // pictures; no limit unless set.
    void setMemoryLimit(std::size_t bytes);
    std::size_t memoryLimit() const { return m_memoryLimit; }

    std::size_t count() const { return m_pictures.size(); }
    // Pictures that have a renderer texture attached.
    std::size_t textureCount() const;
    // Bytes of pixels the registry keeps alive.
    std::size_t byteCount() const { return m_bytes; }

    // For the renderer: attach or read the texture of a picture.
    void attachTexture(const Picture& picture, std::unique_ptr<PictureTexture> texture);
    PictureTexture* texture(const Picture& picture) const { return picture.texture(); }

private:
    void keepWithinLimit();
    // Takes an unheld picture's texture and pixels away; its pixels join `pixels`.
    void letGo(std::shared_ptr<Picture::Data>& data, std::vector<std::vector<std::uint8_t>>& pixels);
    void dispose(std::vector<std::vector<std::uint8_t>> pixels);

    // Oldest first.
    std::vector<std::shared_ptr<Picture::Data>> m_pictures;
    std::uint64_t m_nextId = 1;
    std::size_t m_bytes = 0;
    std::size_t m_memoryLimit = std::numeric_limits<std::size_t>::max();
    PixelDisposer m_disposer;
};

} // namespace platform::ui
