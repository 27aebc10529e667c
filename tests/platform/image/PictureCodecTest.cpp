/*
 * Checks PictureCodec by making pictures in memory, passing them through its encoders, decoders
 * and resizer, and comparing the pixels that come back. Helpers paint pictures whose channels and
 * corners differ, then encode them with the codec itself or with libpng and TurboJPEG directly
 * where a test needs a colour type or chroma layout chosen by hand. PNG results must match byte
 * for byte, while JPEG results are held to a tolerance. Broken, cut and oversized input is built
 * by editing good bytes. The tests share no state, so they can run in any order.
 */
#include "platform/image/PictureCodec.h"

#include <gtest/gtest.h>

#include <png.h>
#include <turbojpeg.h>

#include <array>
#include <utility>
#include <cstdlib>

namespace platform {
namespace {

// A picture with smooth gradients (so JPEG keeps it close) and a different
// pattern in every channel (so swapped channels or rows show).
Image gradient(int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    // The size has to be set before this line, because byteSize() is asked of the picture itself
    // and the loop below writes straight into the buffer.
    image.rgba.resize(image.byteSize());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            // Red climbs from 0 to 255 across the row: with a width of 5, column 2 gives 2 * 255 /
            // 4 = 127. The max keeps a picture one pixel wide from dividing by zero.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
            // x + y ends at width + height - 2 in the last corner, so blue falls from 255 to
            // exactly 0 there and never leaves the byte's range.
            p[2] = static_cast<std::uint8_t>(255 - (x + y) * 255 / std::max(1, width + height - 2));
            p[3] = 255;
        }
    }
    return image;
}

// The four values are stored as given, with no weighting by alpha, so a fully transparent picture
// can still carry a colour.
Image solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    Image image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i)
        image.rgba.insert(image.rgba.end(), {r, g, b, a});
    return image;
}

// Mean absolute difference of the colour channels, 0 to 255.
double colourDifference(const Image& a, const Image& b)
{
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    // Pictures of unequal size get the largest possible difference, so a caller's upper limit
    // fails too, and the loop below never indexes past the shorter buffer.
    if (a.rgba.size() != b.rgba.size())
        return 255;
    double total = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        for (int c = 0; c < 3; ++c)
            total += std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c]));
        // Alpha is left out of both the sum and the count, so a wrong alpha has to be caught by a
        // check of its own.
        count += 3;
    }
    return total / count;
}

std::vector<std::uint8_t> jpegOf(const Image& image, int quality = 75)
{
    auto bytes = PictureCodec::encodeJpeg(image, quality);
    // GoogleTest's ASSERT macros need a function returning void, so this helper records the
    // failure with EXPECT and hands back an empty vector. The calling test goes on with it.
    EXPECT_TRUE(bytes.ok()) << bytes.errorText();
    return bytes.ok() ? *bytes : std::vector<std::uint8_t>();
}

TEST(PictureCodec, AReducedCachePictureComesBackAtItsReducedSize)
{
    Image picture = gradient(1024, 768);
    // Two thirds of 1024 x 768: the height comes to 512 and the width, 682.67, is cut to 682. The
    // picture is resized in place, so it also serves as the reference for the decoded one.
    ASSERT_TRUE(PictureCodec::resize(picture, 682, 512).ok());
    EXPECT_EQ(picture.width, 682);
    EXPECT_EQ(picture.height, 512);
    EXPECT_EQ(picture.rgba.size(), picture.byteSize());

    auto jpeg = jpegOf(picture, 75);
    // Stops the test here if encoding failed, since the next lines index the first two bytes.
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8) << "starts with the JPEG start-of-image marker";

    auto decoded = PictureCodec::decode(jpeg);
    ASSERT_TRUE(decoded.ok()) << decoded.errorText();
    EXPECT_EQ(decoded->width, 682);
    EXPECT_EQ(decoded->height, 512);
    EXPECT_EQ(decoded->rgba.size(), decoded->byteSize());
    EXPECT_LT(colourDifference(*decoded, picture), 4.0) << "quality 75 keeps a smooth picture close";
}

TEST(PictureCodec, PngRoundTripsExactlyIncludingAlpha)
{
    // An odd width catches row padding mistakes.
    Image smooth = gradient(37, 23);
    // i is odd at each alpha byte, and so is i * 7, so no pixel becomes fully transparent. The
    // first alphas are 21, 49 and 77; the cast wraps later ones into a byte.
    for (std::size_t i = 3; i < smooth.rgba.size(); i += 4)
        smooth.rgba[i] = static_cast<std::uint8_t>(i * 7);
    // Noise does not compress: its stream is larger than the pixels.
    Image noise = gradient(256, 256);
    // A fixed start value gives the same noise on each run. The top byte is taken because the low
    // bits of such a generator repeat after a short cycle.
    std::uint32_t state = 12345;
    for (auto& byte : noise.rgba) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    const std::pair<const char*, const Image*> pictures[] = {{"smooth", &smooth}, {"noise", &noise}};
    for (const auto& [what, picture] : pictures) {
        auto png = PictureCodec::encodePng(*picture);
        ASSERT_TRUE(png.ok()) << what << ": " << png.errorText();
        auto decoded = PictureCodec::decode(*png);
        ASSERT_TRUE(decoded.ok()) << what << ": " << decoded.errorText();

        EXPECT_EQ(decoded->width, picture->width) << what;
        EXPECT_EQ(decoded->height, picture->height) << what;
        // Comparing whole buffers includes the colour under low alpha, which a detour through
        // premultiplied pixels would lose.
        EXPECT_EQ(decoded->rgba, picture->rgba) << what;
    }
}

// Written by libpng in a colour type of its own, as other tools write
// pictures: one channel of grey, or red, green and blue without alpha.
std::vector<std::uint8_t> pngOfType(std::uint32_t format, const std::vector<std::uint8_t>& pixels, int width,
                                    int height)
{
    png_image image{};
    // libpng's simplified API refuses an image whose version is not set, and needs the remaining
    // fields zeroed, which the braces above do.
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    png_alloc_size_t size = 0;
    // The first pass only measures: it puts the size needed into size, so the buffer can be
    // allocated before the second pass writes the file. A row stride of 0 means the rows are
    // packed without gaps.
    EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr));
    std::vector<std::uint8_t> bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr));
    // The write call sets size to the bytes really written, and the vector is trimmed to match.
    bytes.resize(size);
    png_image_free(&image);
    return bytes;
}

TEST(PictureCodec, PngsOfOtherColourTypesReadAsOpaqueRgba)
{
    const int width = 5;
    const int height = 3;
    std::vector<std::uint8_t> grey;
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < width * height; ++i) {
        // i ends at 14, so the largest value is 14 * 17 = 238 and nothing wraps. In the colour
        // picture red rises while green falls, and blue rises more slowly, so a swap shows.
        grey.push_back(static_cast<std::uint8_t>(i * 17));
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i * 17), static_cast<std::uint8_t>(255 - i * 17),
                               static_cast<std::uint8_t>(i * 5)});
    }
    // Keeps the source pixels beside their PNG. channels is the number of source bytes per pixel,
    // which the loop below uses as its step.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> png;
        int channels;
        const std::vector<std::uint8_t>* pixels;
    };
    const Case cases[] = {{"grey", pngOfType(PNG_FORMAT_GRAY, grey, width, height), 1, &grey},
                          {"RGB", pngOfType(PNG_FORMAT_RGB, rgb, width, height), 3, &rgb}};
    for (const Case& c : cases) {
        auto decoded = PictureCodec::decode(c.png);
        ASSERT_TRUE(decoded.ok()) << c.what << ": " << decoded.errorText();
        // Has to stop the test on a mismatch, because the loop below reads the result through raw
        // pointers.
        ASSERT_EQ(decoded->rgba.size(), static_cast<std::size_t>(width * height * 4)) << c.what;
        for (int i = 0; i < width * height; ++i) {
            const std::uint8_t* in = c.pixels->data() + i * c.channels;
            const std::uint8_t* out = decoded->rgba.data() + i * 4;
            EXPECT_EQ(out[0], in[0]) << c.what << " pixel " << i;
            // A grey source has one byte per pixel, so green and blue are compared with that same
            // byte: grey 34 must come back as 34, 34, 34, 255.
            EXPECT_EQ(out[1], in[c.channels == 1 ? 0 : 1]) << c.what << " pixel " << i;
            EXPECT_EQ(out[2], in[c.channels == 1 ? 0 : 2]) << c.what << " pixel " << i;
            EXPECT_EQ(out[3], 255) << c.what << " pixel " << i;
        }
    }
}

struct ColourCase {
    const char* name;
    std::uint8_t r, g, b;
};

TEST(PictureCodec, JpegKeepsEachChannelInItsPlace)
{
    // Each primary colour shows a mix-up with its own channel. Ember has three different values at
    // least 80 apart, so swapping any two goes far past the tolerance of 6.
    const ColourCase cases[] = {
        {"red", 230, 20, 20}, {"green", 20, 230, 20}, {"blue", 20, 20, 230}, {"ember", 200, 90, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = PictureCodec::decode(jpegOf(solid(16, 16, c.r, c.g, c.b, 255)));
        ASSERT_TRUE(decoded.ok());
        // Pixel 136 of 256, at row 8 and column 8, which is byte 544.
        const std::uint8_t* centre = &decoded->rgba[(8 * 16 + 8) * 4];
        EXPECT_NEAR(centre[0], c.r, 6);
        EXPECT_NEAR(centre[1], c.g, 6);
        EXPECT_NEAR(centre[2], c.b, 6);
        EXPECT_EQ(centre[3], 255) << "a decoded JPEG is opaque";
    }
}

TEST(PictureCodec, QualityIsHonouredAndChecked)
{
    Image picture = gradient(256, 256);
    // Only green is disturbed, by a pattern that is the same on each run. A plain gradient would
    // leave the two qualities less to differ on.
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4)
        picture.rgba[i + 1] ^= static_cast<std::uint8_t>((i * 2654435761u) >> 24); // detail that costs bytes

    auto low = jpegOf(picture, 10);
    auto high = jpegOf(picture, 95);
    EXPECT_LT(low.size(), high.size());

    // 0 and 101 lie just outside the range; the calls after the loop check that its two ends, 1
    // and 100, are accepted.
    for (int quality : {0, -5, 101, 1000}) {
        auto refused = PictureCodec::encodeJpeg(picture, quality);
        ASSERT_FALSE(refused.ok()) << quality;
        EXPECT_NE(refused.errorText().find("1 to 100"), std::string::npos) << quality << ": " << refused.errorText();
    }
    EXPECT_TRUE(PictureCodec::encodeJpeg(picture, 1).ok());
    EXPECT_TRUE(PictureCodec::encodeJpeg(picture, 100).ok());
}

struct GarbageCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

TEST(PictureCodec, BytesThatAreNoPictureFailCleanly)
{
    std::vector<std::uint8_t> noise;
    // The product for i = 0 is 0, so the noise starts with a zero byte and cannot pass for a PNG
    // or JPEG by its first bytes. Unsigned overflow wraps and is well defined.
    for (unsigned i = 0; i < 4096; ++i)
        noise.push_back(static_cast<std::uint8_t>((i * 2654435761u) >> 13));
    // The header comes in by value, so the noise can be appended to it without touching the shared
    // noise vector. These cases get past a check of the signature and must fail further in.
    auto withHeader = [&](std::vector<std::uint8_t> header) {
        header.insert(header.end(), noise.begin(), noise.end());
        return header;
    };
    std::string html = "<html><body>404 Not Found</body></html>";

    const GarbageCase cases[] = {
        {"empty", {}},
        {"one byte", {0x00}},
        {"noise", noise},
        {"an error page", std::vector<std::uint8_t>(html.begin(), html.end())},
        {"PNG signature then noise", withHeader({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})},
        {"JPEG markers then noise", withHeader({0xFF, 0xD8, 0xFF, 0xE0})},
    };
    for (const auto& c : cases) {
        auto decoded = PictureCodec::decode(c.bytes);
        ASSERT_FALSE(decoded.ok()) << c.name;
        EXPECT_FALSE(decoded.errorText().empty()) << c.name;
    }
}

// A download cut short: the decoder may give up, or give the picture with
// its missing part filled in, but must never crash or read past the end; a
// JPEG with a made-up part says it is not complete.
TEST(PictureCodec, ACutShortPictureFailsOrDecodesAtItsFullSizeMarkedIncomplete)
{
    auto jpeg = jpegOf(gradient(320, 240));
    auto png = PictureCodec::encodePng(gradient(320, 240));
    ASSERT_TRUE(png.ok());
    // keep is the fraction of the bytes that is left, counted from the start of the file.
    struct Cut {
        const char* format;
        const std::vector<std::uint8_t>* bytes;
        double keep;
    };
    const Cut cuts[] = {
        {"JPEG", &jpeg, 0.01}, {"JPEG", &jpeg, 0.1}, {"JPEG", &jpeg, 0.5}, {"JPEG", &jpeg, 0.99},
        {"PNG", &*png, 0.01},  {"PNG", &*png, 0.5},  {"PNG", &*png, 0.99},
    };
    int incompleteJpegs = 0;
    for (const auto& cut : cuts) {
        SCOPED_TRACE(std::string(cut.format) + " cut to " + std::to_string(cut.keep));
        // A copy of exactly the kept bytes, so ASan sees any read beyond it.
        std::vector<std::uint8_t> kept(cut.bytes->begin(),
                                       cut.bytes->begin() + static_cast<long>(cut.bytes->size() * cut.keep));
        // Uses read rather than decode because its result carries the complete flag next to the
        // picture.
        auto decoded = PictureCodec::read(kept, DecodeOptions{});
        if (decoded.ok()) {
            EXPECT_EQ(decoded->image.width, 320);
            EXPECT_EQ(decoded->image.height, 240);
            EXPECT_EQ(decoded->image.rgba.size(), decoded->image.byteSize());
            // Holds for PNG as well: if a cut file of either format decodes, it may not claim to
            // be whole.
            EXPECT_FALSE(decoded->complete);
            incompleteJpegs += std::string(cut.format) == "JPEG";
        } else {
            EXPECT_FALSE(decoded.errorText().empty());
        }
    }
    // Without this count the test would pass even if each cut JPEG were refused. The cuts at 0.5
    // and 0.99 supply the two.
    EXPECT_GE(incompleteJpegs, 2) << "a JPEG cut at half or later still decodes";
    // The uncut file is the counter-check: a flag that stayed false would satisfy the loop above.
    auto whole = PictureCodec::read(jpeg, DecodeOptions{});
    ASSERT_TRUE(whole.ok());
    EXPECT_TRUE(whole->complete);
}

// --- Pictures read to the size asked for ---------------------------------------------------

// A picture whose quadrants differ, so a turned, flipped or swapped
// picture shows: red top left, green top right, blue bottom left, and a
// grey ramp bottom right.
Image quadrants(int width, int height)
{
    Image image = solid(width, height, 0, 0, 0, 255);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            bool left = x < width / 2;
            bool top = y < height / 2;
            // The ramp is only used right of the middle. For a width of 600 it runs from 60 + 60 =
            // 120 at column 300 to 60 + 119 = 179 at column 599.
            std::uint8_t ramp = static_cast<std::uint8_t>(60 + 120 * x / width);
            // A channel is strong in its own quadrant, follows the ramp bottom right and is 30
            // elsewhere. A top right pixel thus becomes 30, 200, 30.
            p[0] = left && top ? 220 : (!left && !top ? ramp : 30);
            p[1] = !left && top ? 200 : (!left && !top ? ramp : 30);
            p[2] = left && !top ? 210 : (!left && !top ? ramp : 30);
        }
    }
    return image;
}

// Calls TurboJPEG directly so that a test can choose the chroma subsampling, which the encodeJpeg
// calls here do not pass.
std::vector<std::uint8_t> turboJpeg(const Image& image, int subsampling, bool grey = false)
{
    tjhandle handle = tjInitCompress();
    // tjBufSize gives the worst case for this size and subsampling. TJFLAG_NOREALLOC makes the
    // library write into this vector instead of allocating its own buffer, so the room must be
    // enough from the start.
    std::vector<std::uint8_t> bytes(tjBufSize(image.width, image.height, grey ? TJSAMP_GRAY : subsampling));
    unsigned char* out = bytes.data();
    // Goes in as the room available and comes out as the length written, to which the vector is
    // cut below.
    unsigned long size = bytes.size();
    int failed = tjCompress2(handle, image.rgba.data(), image.width, 0, image.height, TJPF_RGBA, &out, &size,
                             grey ? TJSAMP_GRAY : subsampling, 90, TJFLAG_NOREALLOC);
    tjDestroy(handle);
    EXPECT_EQ(failed, 0);
    bytes.resize(size);
    return bytes;
}

// An Exif block saying "turn 90 degrees clockwise to show", right after the
// start-of-image marker.
std::vector<std::uint8_t> withTurnedExif(std::vector<std::uint8_t> jpeg)
{
    // The length field, 0x0022, is 34 while the array has 36 bytes: JPEG counts the two length
    // bytes but not the two marker bytes. Adding bytes here means raising it.
    const std::uint8_t exif[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8,
                                 0,    1,    0x01, 0x12, 0,   3,   0,   0,   0, 1, 0,   6,   0, 0,    0, 0, 0, 0};
    jpeg.insert(jpeg.begin() + 2, std::begin(exif), std::end(exif));
    return jpeg;
}

// The colour at a point given as a fraction of the picture's size.
std::array<int, 3> colourAt(const Image& image, double fx, double fy)
{
    // Fractions must stay below 1, since 1.0 would give a column past the row's end. At a width of
    // 682, 0.75 gives 511.5, cut to 511.
    int x = static_cast<int>(fx * image.width);
    int y = static_cast<int>(fy * image.height);
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2]};
}

// Samples the middles of the three flat quadrants, away from the borders where filtering and
// subsampling mix colours. A turn or flip puts a different colour on at least one of these points.
void expectQuadrantsInPlace(const Image& image)
{
    auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], want[c], 12) << "channel " << c;
    };
    near(colourAt(image, 0.25, 0.25), {220, 30, 30});
    near(colourAt(image, 0.75, 0.25), {30, 200, 30});
    near(colourAt(image, 0.25, 0.75), {30, 30, 210});
}

TEST(PictureCodec, PicturesComeAtTheSizeAskedForTheRightWayRound)
{
    Image alphaPicture = quadrants(600, 400);
    // i / 4 % 600 is the column, so the left half is opaque and the right half has alpha 128. The
    // green quadrant must still read as 30, 200, 30 after the reduction, so colours may not come
    // back darkened by their alpha.
    for (std::size_t i = 3; i < alphaPicture.rgba.size(); i += 4)
        alphaPicture.rgba[i] = static_cast<std::uint8_t>(i / 4 % 600 < 300 ? 255 : 128);
    auto alphaPng = PictureCodec::encodePng(alphaPicture);
    ASSERT_TRUE(alphaPng.ok());

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int askedWidth, askedHeight; // 0: its own size
        int width, height;
    };
    // Covers four chroma layouts, both orientations, reducing, enlarging and an unchanged size.
    // The Exif case must stay 640 x 320; obeying the turn would give 320 x 640.
    const Case cases[] = {
        {"JPEG 4:2:0 reduced", turboJpeg(quadrants(1024, 768), TJSAMP_420), 682, 512, 682, 512},
        {"JPEG 4:2:0 portrait", turboJpeg(quadrants(768, 1024), TJSAMP_420), 512, 682, 512, 682},
        {"JPEG 4:4:4 reduced a lot", turboJpeg(quadrants(3000, 2000), TJSAMP_444), 768, 512, 768, 512},
        {"JPEG 4:2:2 within the size", turboJpeg(quadrants(400, 300), TJSAMP_422), 0, 0, 400, 300},
        {"JPEG 4:4:0 enlarged", turboJpeg(quadrants(200, 100), TJSAMP_440), 1024, 512, 1024, 512},
        {"JPEG with an Exif turn is shown as stored", withTurnedExif(turboJpeg(quadrants(640, 320), TJSAMP_420)), 0,
         0, 640, 320},
        {"PNG reduced", *PictureCodec::encodePng(quadrants(1024, 768)), 682, 512, 682, 512},
        {"PNG with alpha reduced", *alphaPng, 300, 200, 300, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeOptions options;
        options.width = c.askedWidth;
        options.height = c.askedHeight;
        auto read = PictureCodec::read(c.bytes, options);
        ASSERT_TRUE(read.ok()) << read.errorText();
        EXPECT_TRUE(read->complete);
        EXPECT_EQ(read->image.width, c.width);
        EXPECT_EQ(read->image.height, c.height);
        ASSERT_EQ(read->image.rgba.size(), read->image.byteSize());
        expectQuadrantsInPlace(read->image);
    }
}

// The reduced picture stays as close to its original as a careful filter
// on the full picture gets, though the JPEG is decoded at a smaller scale.
TEST(PictureCodec, AReducedJpegLooksLikeItsOriginalReduced)
{
    Image original = gradient(1024, 768);
    // Halves blue and adds 60 in every other band of 16 columns: column 20 is in band 1 and gets
    // it, column 40 is in band 2 and does not. The sum is at most 127 + 60 = 187, so it fits a
    // byte. The bands give the filters edges to get wrong.
    for (std::size_t i = 0; i < original.rgba.size(); i += 4)
        original.rgba[i + 2] = static_cast<std::uint8_t>(original.rgba[i + 2] / 2 + ((i / 4 % 1024) / 16 % 2) * 60);
    // The reference is reduced from the full pixels and never passes through JPEG, so the limit
    // below covers compression loss and scaling together.
    Image expected = original;
    ASSERT_TRUE(PictureCodec::resize(expected, 682, 512).ok());

    DecodeOptions options;
    options.width = 682;
    options.height = 512;
    auto read = PictureCodec::read(turboJpeg(original, TJSAMP_420), options);
    ASSERT_TRUE(read.ok());
    EXPECT_LT(colourDifference(read->image, expected), 1.5);
}

TEST(PictureCodec, TheHeaderGivesTheSizeAndTheLimitRefusesBeforeDecoding)
{
    auto jpeg = turboJpeg(quadrants(320, 200), TJSAMP_420);
    auto png = *PictureCodec::encodePng(quadrants(90, 60));
    auto jpegHeader = PictureCodec::readHeader(jpeg);
    ASSERT_TRUE(jpegHeader.ok());
    EXPECT_EQ(jpegHeader->format, PictureFormat::Jpeg);
    EXPECT_EQ(jpegHeader->width, 320);
    EXPECT_EQ(jpegHeader->height, 200);
    auto pngHeader = PictureCodec::readHeader(png);
    ASSERT_TRUE(pngHeader.ok());
    EXPECT_EQ(pngHeader->format, PictureFormat::Png);
    EXPECT_EQ(pngHeader->width, 90);
    EXPECT_EQ(pngHeader->height, 60);

    // Headers that declare 16000 x 16000 in front of a small picture's data:
    // a decoder that believed them would allocate about 1 GB.
    auto pngBomb = png;
    const std::uint8_t side[] = {0x00, 0x00, 0x3E, 0x80}; // 16000
    // Width and height follow the 8-byte signature and the first chunk's 4-byte length and 4-byte
    // type, at offsets 16 and 20. The chunk's checksum is left as it was, so readHeader must give
    // the size without insisting on it.
    std::copy(std::begin(side), std::end(side), pngBomb.begin() + 16);
    std::copy(std::begin(side), std::end(side), pngBomb.begin() + 20);
    auto jpegBomb = jpeg;
    // The bound i + 8 keeps the last of the four writes below inside the buffer.
    for (std::size_t i = 0; i + 8 < jpegBomb.size(); ++i) {
        if (jpegBomb[i] == 0xFF && jpegBomb[i + 1] == 0xC0) { // start of frame: length, precision, height, width
            // Past the two marker bytes, two of length and one of precision, the height starts at
            // i + 5 and the width at i + 7. 0x3E80 is 62 * 256 + 128 = 16000.
            jpegBomb[i + 5] = 0x3E, jpegBomb[i + 6] = 0x80, jpegBomb[i + 7] = 0x3E, jpegBomb[i + 8] = 0x80;
            break;
        }
    }
    DecodeOptions phone;
    phone.pixelLimit = 24'000'000;
    for (const auto* bomb : {&pngBomb, &jpegBomb}) {
        auto header = PictureCodec::readHeader(*bomb);
        ASSERT_TRUE(header.ok());
        EXPECT_EQ(header->pixels(), 16000LL * 16000);
        // The declared 256 million pixels exceed the 24 million allowed. The error text is checked
        // so that a failure over the damaged data does not pass for the limit's refusal.
        auto read = PictureCodec::read(*bomb, phone);
        ASSERT_FALSE(read.ok());
        EXPECT_NE(read.errorText().find("over the limit"), std::string::npos) << read.errorText();
    }
    // Within the limit the same pictures are read.
    phone.pixelLimit = 320 * 200;
    EXPECT_TRUE(PictureCodec::read(jpeg, phone).ok());
    // The limit is inclusive: 64000 pixels pass at a limit of 64000 and are refused at 63999.
    phone.pixelLimit = 320 * 200 - 1;
    EXPECT_FALSE(PictureCodec::read(jpeg, phone).ok());
}

TEST(PictureCodec, ResizeKeepsAFlatColourAndCanEnlarge)
{
    Image picture = solid(90, 60, 180, 75, 30, 255);
    ASSERT_TRUE(PictureCodec::resize(picture, 45, 30).ok());
    EXPECT_EQ(colourDifference(picture, solid(45, 30, 180, 75, 30, 255)), 0.0);

    // Starts from the 45 x 30 result above, since resize works in place. Enlarging may round by a
    // step, so the limit is 1.0 here where the halving had to be exact.
    ASSERT_TRUE(PictureCodec::resize(picture, 100, 67).ok());
    EXPECT_EQ(picture.width, 100);
    EXPECT_EQ(picture.height, 67);
    EXPECT_LE(colourDifference(picture, solid(100, 67, 180, 75, 30, 255)), 1.0);
}

// Transparent pixels often hold black. Filtering without weighting by alpha
// drags that black into the visible neighbours as a dark fringe.
TEST(PictureCodec, ResizeDoesNotBleedTransparentColourIntoVisiblePixels)
{
    Image picture = solid(64, 64, 0, 0, 0, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x)
            for (int c = 0; c < 4; ++c)
                picture.rgba[(static_cast<std::size_t>(y) * 64 + x) * 4 + c] = 255;

    // 64 columns become 20, so 3.2 source columns go into one. The edge at column 32 falls exactly
    // between result columns 9 and 10, and a filter reaching wider than 3.2 columns mixes black
    // and white there.
    ASSERT_TRUE(PictureCodec::resize(picture, 20, 20).ok());
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        if (picture.rgba[i + 3] < 16)
            continue; // too transparent for its colour to matter
        // Red alone is enough, as the visible source pixels are white and the hidden ones black,
        // the same in all channels.
        EXPECT_GE(picture.rgba[i], 240) << "pixel " << i / 4 << " alpha " << int(picture.rgba[i + 3]);
    }
}

TEST(PictureCodec, BadSizesAreRefusedAndLeaveThePictureAlone)
{
    Image picture = gradient(40, 30);
    // A copy taken before the calls, because resize changes its argument and a refused call must
    // leave it as it was.
    const Image original = picture;
    const std::pair<int, int> sizes[] = {{0, 30}, {40, 0}, {-1, 10}, {PictureCodec::largestSide + 1, 10}};
    for (auto [width, height] : sizes) {
        EXPECT_FALSE(PictureCodec::resize(picture, width, height).ok()) << width << " x " << height;
        EXPECT_EQ(picture.width, original.width);
        EXPECT_EQ(picture.rgba, original.rgba);
    }

    Image mismatched = gradient(8, 8);
    // An 8 x 8 picture needs 256 bytes and now has 10. The codec has to compare the buffer with
    // the declared size before it reads pixels, or it would run past the end.
    mismatched.rgba.resize(10);
    EXPECT_FALSE(PictureCodec::resize(mismatched, 4, 4).ok());
    EXPECT_FALSE(PictureCodec::encodePng(mismatched).ok());
    EXPECT_FALSE(PictureCodec::encodeJpeg(mismatched, 75).ok());
    EXPECT_FALSE(PictureCodec::encodeJpeg(Image{}, 75).ok());
}

} // namespace
} // namespace platform
