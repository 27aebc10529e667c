// Picture bytes as downloads bring them, JPEG or PNG or anything else.
// What must hold: a picture that decodes has the size its header says,
// with a pixel buffer of exactly that size; a header over the pixel limit
// (or past the largest side) is refused before anything is decoded, so no
// small file can make a huge picture; a picture asked for at another size
// comes out at that size; and a decoded picture written as PNG decodes to
// the same pixels, and written as JPEG to the same size.

#include "FuzzCheck.h"

#include "platform/image/PictureCodec.h"

#include <algorithm>

namespace {

using platform::DecodeOptions;
using platform::PictureCodec;

// Small enough that a run does not spend its time filling in big
// pictures made of nothing.
constexpr std::int64_t pixelLimit = 512 * 512;

std::string sizeOf(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

void checkRoundTrips(const platform::Image& image)
{
    if (image.width * image.height > 64 * 64)
        return;
    auto png = PictureCodec::encodePng(image);
    FUZZ_CHECK(png.ok(), "a decoded picture cannot be written as PNG: " + png.errorText());
    auto again = PictureCodec::decode(*png);
    FUZZ_CHECK(again.ok() && *again == image, "a picture written as PNG reads back otherwise");

    auto jpeg = PictureCodec::encodeJpeg(image, 75);
    FUZZ_CHECK(jpeg.ok(), "a decoded picture cannot be written as JPEG: " + jpeg.errorText());
    auto decoded = PictureCodec::decode(*jpeg);
    FUZZ_CHECK(decoded.ok() && decoded->width == image.width && decoded->height == image.height,
               "a picture written as JPEG reads back at another size");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    auto header = PictureCodec::readHeader(bytes);
    auto decoded = PictureCodec::read(bytes, DecodeOptions{.pixelLimit = pixelLimit});
    if (!header) {
        FUZZ_CHECK(!decoded.ok(), "a picture without a header decoded");
        return 0;
    }
    const std::string declared = sizeOf(header->width, header->height);
    const bool allowed = header->width > 0 && header->height > 0 && header->width <= PictureCodec::largestSide &&
                         header->height <= PictureCodec::largestSide && header->pixels() <= pixelLimit;
    if (!allowed) {
        FUZZ_CHECK(!decoded.ok(), "a picture declaring " + declared + " pixels was decoded");
        return 0;
    }
    if (!decoded)
        return 0;
    const platform::Image& image = decoded->image;
    FUZZ_CHECK(image.width == header->width && image.height == header->height,
               "a picture declaring " + declared + " decoded as " + sizeOf(image.width, image.height));
    FUZZ_CHECK(image.rgba.size() == image.byteSize(), "the pixels of a " + declared + " picture are " +
                                                          std::to_string(image.rgba.size()) + " bytes");

    const int width = std::max(1, header->width / 3);
    const int height = std::max(1, header->height * 2 / 3);
    auto sized = PictureCodec::read(bytes, DecodeOptions{.pixelLimit = pixelLimit, .width = width, .height = height});
    if (sized)
        FUZZ_CHECK(sized->image.width == width && sized->image.height == height &&
                       sized->image.rgba.size() == sized->image.byteSize(),
                   "a " + declared + " picture asked for at " + sizeOf(width, height) + " came as " +
                       sizeOf(sized->image.width, sized->image.height));
    checkRoundTrips(image);
    return 0;
}
