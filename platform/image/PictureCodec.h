#pragma once
// Turns PNG or JPEG bytes into an Image and back, and resizes an Image.
// Needs no window and no SDL_Init.
// Bytes that do not decode give an error, never a crash.

#include "platform/base/Result.h"
#include "platform/image/Image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

class PictureCodec {
public:
    // The largest side we decode into or resize to. Anything bigger is
    // refused instead of risking an allocation that cannot succeed.
    static constexpr int largestSide = 16384;

    static Result<Image> decode(std::span<const std::uint8_t> bytes);

    // quality 1 (smallest) to 100 (best); the picture cache uses 75.
    // Alpha is dropped: JPEG has no transparency.
    static Result<std::vector<std::uint8_t>> encodeJpeg(const Image& image, int quality);
    static Result<std::vector<std::uint8_t>> encodePng(const Image& image);

    // Replaces the picture's pixels with a resampled copy of the new size.
    // Colour is filtered in sRGB-correct light and weighted by alpha, so
    // transparent pixels do not bleed dark fringes into their neighbours.
    static Status resize(Image& image, int width, int height);
};

} // namespace platform
