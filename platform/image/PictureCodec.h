#pragma once
// Turns PNG or JPEG bytes into an Image and back, and resizes an Image.
// Needs no window and no SDL_Init; safe to use from several threads at once.
// Bytes that do not decode give an error, never a crash.
//
// A picture's size is read from its header before anything is decoded, and
// one of more pixels than the caller allows is refused there: a small file
// can declare a picture that would not fit in memory. JPEG goes through
// libjpeg-turbo, decoding straight at the smallest DCT scale (1/8 to 8/8)
// that is still at least the size asked for; the rest of the way is a
// resample. PNG goes through libpng. Other formats are not read.

#include "platform/base/Result.h"
#include "platform/image/Image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

enum class PictureFormat { Jpeg, Png };

struct PictureHeader {
    PictureFormat format = PictureFormat::Jpeg;
    int width = 0;
    int height = 0;
    std::int64_t pixels() const { return static_cast<std::int64_t>(width) * height; }
};

struct DecodeOptions {
    // Pictures with more pixels than this are refused before decoding.
    std::int64_t pixelLimit = 4096LL * 4096;
    // The size wanted; 0 x 0 keeps the picture's own.
    int width = 0;
    int height = 0;
};

struct DecodedPicture {
    Image image;
    // False when the decoder had to make up part of the picture (a JPEG cut
    // short, damaged data it could step over). Such a picture can be shown
    // but should not be kept.
    bool complete = true;
};

class PictureCodec {
public:
    // The largest side we decode into or resize to. Anything bigger is
    // refused instead of risking an allocation that cannot succeed.
    static constexpr int largestSide = 16384;

    // The format and size the picture declares; decodes nothing.
    static Result<PictureHeader> readHeader(std::span<const std::uint8_t> bytes);

    // Checks the header against the options, decodes, and resizes to the
    // size asked for (when one is given).
    static Result<DecodedPicture> read(std::span<const std::uint8_t> bytes, const DecodeOptions& options);

    // The picture at its own size, within the default pixel limit.
    static Result<Image> decode(std::span<const std::uint8_t> bytes);

    // quality 1 (smallest) to 100 (best), 4:2:0 chroma; the picture cache
    // uses 75. Alpha is dropped: JPEG has no transparency.
    static Result<std::vector<std::uint8_t>> encodeJpeg(const Image& image, int quality);
    static Result<std::vector<std::uint8_t>> encodePng(const Image& image);

    // Replaces the picture's pixels with a resampled copy of the new size
    // (PictureResampler: a tent filter, weighted by alpha).
    static Status resize(Image& image, int width, int height);
};

} // namespace platform
