/*
 * Finds the orientation a JPEG's Exif data asks for and redraws a decoded picture to match. of()
 * walks the JPEG segments to the Exif block, then orientationInTiff() reads the TIFF directory in
 * it through TiffReader. Damaged or missing data ends in 1, which apply() answers with an
 * unchanged copy, so callers need no error path.
 */
#include "server/console/ExifOrientation.h"

#include <cstring>
#include <optional>

namespace server::console {

namespace {

constexpr std::uint16_t orientationTag = 0x0112;
constexpr std::uint16_t shortType = 3;

// Reads numbers in the block's own byte order; a read past the end gives nullopt.
class TiffReader {
public:
    TiffReader(std::span<const std::uint8_t> bytes, bool bigEndian) : m_bytes(bytes), m_bigEndian(bigEndian) {}

    std::optional<std::uint16_t> u16(std::size_t at) const
    {
        if (at + 2 > m_bytes.size())
            return std::nullopt;
        const std::uint8_t* p = m_bytes.data() + at;
        return static_cast<std::uint16_t>(m_bigEndian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
    }

    std::optional<std::uint32_t> u32(std::size_t at) const
    {
        // Joins two 16-bit halves, the high one first when big-endian. Little-endian 08 00 00 00
        // has high 0 and low 8, giving 8.
        auto high = u16(at + (m_bigEndian ? 0 : 2));
        auto low = u16(at + (m_bigEndian ? 2 : 0));
        if (!high || !low)
            return std::nullopt;
        return (std::uint32_t(*high) << 16) | *low;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    bool m_bigEndian;
};

// The orientation entry of the first image file directory of a TIFF
// block (what an Exif segment holds after its "Exif\0\0").
int orientationInTiff(std::span<const std::uint8_t> tiff)
{
    if (tiff.size() < 8)
        return 1;
    bool bigEndian = tiff[0] == 'M' && tiff[1] == 'M';
    bool littleEndian = tiff[0] == 'I' && tiff[1] == 'I';
    if (!bigEndian && !littleEndian)
        return 1;
    TiffReader reader(tiff, bigEndian);
    // Offsets in a TIFF block count from its first byte, so they index the span directly.
    auto first = reader.u32(4);
    if (!first)
        return 1;
    auto count = reader.u16(*first);
    if (!count)
        return 1;
    for (std::size_t i = 0; i < *count; ++i) {
        // A two-byte count precedes the 12-byte entries. With the directory at 8, entry 0 starts
        // at 10 and entry 1 at 22.
        std::size_t entry = *first + 2 + i * 12;
        auto tag = reader.u16(entry);
        auto type = reader.u16(entry + 2);
        // A short sits in the first two bytes of the four-byte value field in either byte order.
        auto value = reader.u16(entry + 8);
        if (!tag || !type || !value)
            return 1;
        if (*tag == orientationTag && *type == shortType)
            return *value >= 1 && *value <= 8 ? *value : 1;
    }
    return 1;
}

} // namespace

int ExifOrientation::of(std::span<const std::uint8_t> jpeg)
{
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return 1;
    std::size_t at = 2;
    // Segments up to the first scan; Exif sits near the front.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xDA || marker == 0xD9)
            return 1;
        // The length counts its own two bytes but not the marker: 16 means a body of 14 and the
        // next marker 18 bytes on. Below 2, the subtraction for the body would wrap around.
        std::size_t length = (std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size())
            return 1;
        auto body = jpeg.subspan(at + 4, length - 2);
        // Other data, such as XMP, also uses this marker, so the signature decides; memcmp is
        // needed for its zero bytes.
        if (marker == 0xE1 && body.size() >= 6 && std::memcmp(body.data(), "Exif\0\0", 6) == 0)
            return orientationInTiff(body.subspan(6));
        at += 2 + length;
    }
    return 1;
}

platform::Image ExifOrientation::apply(const platform::Image& image, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return image;
    const int w = image.width;
    const int h = image.height;
    platform::Image turned;
    turned.width = swapsSides(orientation) ? h : w;
    turned.height = swapsSides(orientation) ? w : h;
    turned.rgba.resize(turned.byteSize());
    for (int y = 0; y < turned.height; ++y) {
        for (int x = 0; x < turned.width; ++x) {
            int sx = x;
            int sy = y;
            // Maps each target pixel back to its source, so no target is missed. For 6, a 4 x 3
            // picture becomes 3 x 4: target (0, 0) takes source (0, 2), the bottom left corner, a
            // quarter turn clockwise.
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x, sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y, sy = x; break;
            case 6: sx = y, sy = h - 1 - x; break;
            case 7: sx = w - 1 - y, sy = h - 1 - x; break;
            case 8: sx = w - 1 - y, sy = x; break;
            }
            // Widening y before multiplying keeps the index of a large picture from overflowing
            // int.
            std::memcpy(&turned.rgba[(static_cast<std::size_t>(y) * turned.width + x) * 4],
                        &image.rgba[(static_cast<std::size_t>(sy) * w + sx) * 4], 4);
        }
    }
    return turned;
}

} // namespace server::console
