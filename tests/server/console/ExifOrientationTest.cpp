/*
 * Checks the two halves of handling a turned photo: finding the orientation number in a JPEG, and
 * rearranging pixels by it. For the first, small files are built byte by byte in both byte orders,
 * then given a bad value, cut short or left without the entry, where the answer must be 1. The
 * second half uses no file: a six-pixel picture and the number go straight to the turning code.
 */
#include "server/console/ExifOrientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using server::console::ExifOrientation;

// SOI, an Exif segment whose first directory holds the orientation entry,
// then whatever follows.
std::vector<std::uint8_t> withOrientation(int orientation, bool bigEndian)
{
    // The TIFF block is built on its own first, because the segment header written before it needs
    // its size.
    std::vector<std::uint8_t> tiff;
    auto u16 = [&](int v) {
        if (bigEndian)
            tiff.insert(tiff.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
        else
            tiff.insert(tiff.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    };
    // The order of the halves must follow the byte order too: 8 is 00 00 00 08 in the one and 08
    // 00 00 00 in the other.
    auto u32 = [&](std::uint32_t v) {
        if (bigEndian) {
            u16(int(v >> 16));
            u16(int(v & 0xFFFF));
        } else {
            u16(int(v & 0xFFFF));
            u16(int(v >> 16));
        }
    };
    tiff.insert(tiff.end(), bigEndian ? std::initializer_list<std::uint8_t>{'M', 'M'}
                                      : std::initializer_list<std::uint8_t>{'I', 'I'});
    u16(42);
    // Offsets count from the start of the TIFF block, so 8 puts the directory right behind this
    // header.
    u32(8);
    u16(2);                                  // two entries
    u16(0x010F), u16(2), u32(4), u32(0);     // the maker, before the orientation
    // A 16-bit value sits in the first two bytes of the four-byte value field in either byte
    // order. Written as one u32, a big-endian 6 would be 00 00 00 06 and read as 0.
    u16(0x0112), u16(3), u32(1), u16(orientation), u16(0);
    // No further directory follows.
    u32(0);
    std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00}; // an APP0 first
    // The length counts its own two bytes, the six of the Exif mark and the TIFF block: 2 + 6 + 38
    // = 46. JPEG stores it high byte first, whatever order the TIFF block uses.
    std::size_t length = 2 + 6 + tiff.size();
    jpeg.insert(jpeg.end(), {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length)});
    jpeg.insert(jpeg.end(), {'E', 'x', 'i', 'f', 0, 0});
    jpeg.insert(jpeg.end(), tiff.begin(), tiff.end());
    jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0x00, 0x02});
    return jpeg;
}

TEST(ExifOrientation, IsReadFromEitherByteOrderAndIsOneWhenAbsentOrBroken)
{
    for (int orientation = 1; orientation <= 8; ++orientation) {
        EXPECT_EQ(ExifOrientation::of(withOrientation(orientation, true)), orientation);
        EXPECT_EQ(ExifOrientation::of(withOrientation(orientation, false)), orientation);
    }
    // Only 1 to 8 are orientations; 9 falls back to 1.
    EXPECT_EQ(ExifOrientation::of(withOrientation(9, true)), 1);
    auto cut = withOrientation(6, true);
    // The file shrinks from 60 bytes to 48 while the segment claims to run to 56. The cut falls
    // just before the orientation value, so its tag is still there but the value is gone.
    cut.resize(cut.size() - 12); // the segment says it is longer than the file
    EXPECT_EQ(ExifOrientation::of(cut), 1);
    // The scan starts here without any Exif segment before it.
    EXPECT_EQ(ExifOrientation::of(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xDA, 0, 2}), 1);
    EXPECT_EQ(ExifOrientation::of(std::vector<std::uint8_t>{}), 1);
}

// A 3 x 2 picture whose pixels are numbered 0..5 in reading order, turned
// as each orientation says: the numbers then read as the viewer sees them.
TEST(ExifOrientation, TurnsAndMirrorsAsTheViewerSeesIt)
{
    platform::Image picture;
    picture.width = 3;
    picture.height = 2;
    // The number goes in the red channel, which is what the loop below reads back from every
    // fourth byte.
    for (int i = 0; i < 6; ++i)
        picture.rgba.insert(picture.rgba.end(), {std::uint8_t(i), 0, 0, 255});
    struct Case {
        int orientation;
        int width;
        std::vector<int> order;
    };
    // Orientations 5 to 8 swap the sides, hence width 2. For 6 the picture, rows 0 1 2 and 3 4 5,
    // turns clockwise: the left column read upwards, 3 0, becomes the first row, followed by 4 1
    // and 5 2.
    const Case cases[] = {
        {1, 3, {0, 1, 2, 3, 4, 5}}, {2, 3, {2, 1, 0, 5, 4, 3}}, {3, 3, {5, 4, 3, 2, 1, 0}},
        {4, 3, {3, 4, 5, 0, 1, 2}}, {5, 2, {0, 3, 1, 4, 2, 5}}, {6, 2, {3, 0, 4, 1, 5, 2}},
        {7, 2, {5, 2, 4, 1, 3, 0}}, {8, 2, {2, 5, 1, 4, 0, 3}},
    };
    for (const auto& c : cases) {
        auto turned = ExifOrientation::apply(picture, c.orientation);
        ASSERT_EQ(turned.width, c.width) << c.orientation;
        ASSERT_EQ(turned.height, 6 / c.width) << c.orientation;
        std::vector<int> order;
        for (std::size_t i = 0; i < turned.rgba.size(); i += 4)
            order.push_back(turned.rgba[i]);
        EXPECT_EQ(order, c.order) << "orientation " << c.orientation;
    }
}

} // namespace
