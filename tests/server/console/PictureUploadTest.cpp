/*
 * Checks the way of an uploaded picture from raw bytes to files in the media folder. prepare()
 * checks the file, crops it and makes the JPEG renditions in memory, or gives a refusal that names
 * the field at fault; store() then writes those renditions. Most pictures here are drawn in two
 * flat colours, so the average colour of a rendition tells which part was kept. Others are bare
 * headers or cut files that must be refused with the right message.
 */
#include "server/console/PictureUpload.h"

#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

using platform::Image;
using platform::PictureCodec;
using server::console::PictureCrop;
using server::console::PictureKind;
using server::console::PictureUpload;

// Draws one half red and the other blue, split left and right or top and bottom. The flat halves
// survive JPEG compression well enough to tell from an average which one a crop kept.
Image halves(int width, int height, bool leftRight)
{
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(image.byteSize());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool first = leftRight ? x < width / 2 : y < height / 2;
            // Four bytes a pixel, row by row. The cast makes the sum run in size_t, so a large
            // picture cannot overflow an int.
            std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = first ? 220 : 20;
            p[1] = 40;
            p[2] = first ? 20 : 220;
            p[3] = 255;
        }
    }
    return image;
}

std::vector<std::uint8_t> jpegOf(const Image& image)
{
    return *PictureCodec::encodeJpeg(image, 90);
}

std::vector<std::uint8_t> pngOf(const Image& image)
{
    return *PictureCodec::encodePng(image);
}

// The average red and blue of a decoded rendition.
struct Tint {
    // Averages on the scale of 0 to 255, so a crop of the red half alone comes out near 220 red
    // and 20 blue.
    double red = 0;
    double blue = 0;
};

// Decodes a rendition, averages it and gives its real size through width and height. When decoding
// fails the test is marked as failed, the tint is zero and the two sizes stay as the caller set
// them, which is why callers start them at 0.
Tint tintOf(const std::vector<std::uint8_t>& jpeg, int& width, int& height)
{
    auto image = PictureCodec::decode(jpeg);
    EXPECT_TRUE(image.ok()) << image.errorText();
    if (!image)
        return {};
    width = image->width;
    height = image->height;
    Tint tint;
    for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
        tint.red += image->rgba[i];
        tint.blue += image->rgba[i + 2];
    }
    // The division by four is exact, as each pixel has four bytes.
    double pixels = static_cast<double>(image->rgba.size() / 4);
    return {tint.red / pixels, tint.blue / pixels};
}

// Just the bytes a decoder sizes its picture from, declaring width x
// height, with nothing to decode behind them.
std::vector<std::uint8_t> pngHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG stores each side as four bytes, highest first: 20,000 is 0x4E20 and becomes 00 00 4E 20.
    for (std::uint32_t side : {width, height})
        bytes.insert(bytes.end(), {std::uint8_t(side >> 24), std::uint8_t(side >> 16), std::uint8_t(side >> 8),
                                   std::uint8_t(side)});
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return bytes;
}

std::vector<std::uint8_t> jpegHeaderOnly(int width, int height)
{
    // SOI, then a baseline frame header: 8-bit, the size, three components.
    std::vector<std::uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08};
    // JPEG puts the height before the width, each in two bytes with the higher first. 20,000
    // becomes 4E 20.
    bytes.insert(bytes.end(), {std::uint8_t(height >> 8), std::uint8_t(height), std::uint8_t(width >> 8),
                               std::uint8_t(width)});
    bytes.insert(bytes.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    // The start of the scan, where a reader stops reading the header.
    bytes.insert(bytes.end(), {0xFF, 0xDA, 0x00, 0x0C, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0x00, 0x3F, 0x00});
    return bytes;
}

TEST(PictureUpload, AHugeDeclaredPictureIsRefusedFromItsHeaderWithoutDecoding)
{
    PictureUpload::Limits limits;
    // Shown to the user as "1.0 megapixels", which the expected message below depends on.
    limits.largestPixels = 1'000'000;
    PictureUpload upload(limits);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The last case is over by the smallest step in width: 1,001 x 1,000 is 1,001,000 pixels,
    // against a limit of 1,000,000.
    const Case cases[] = {
        {"PNG of 20,000 x 20,000", pngHeaderOnly(20000, 20000)},
        {"JPEG of 20,000 x 20,000", jpegHeaderOnly(20000, 20000)},
        // Within what the decoder could take, over the limit set here.
        {"PNG of 2,000 x 2,000", pngHeaderOnly(2000, 2000)},
        {"JPEG of 1,001 x 1,000", jpegHeaderOnly(1001, 1000)},
    };
    for (const auto& c : cases) {
        // Guards the fixtures themselves: 33 bytes for the PNG and 35 for the JPEG, far too few to
        // hold a picture. A refusal about size can therefore only rest on the declared numbers.
        ASSERT_LT(c.bytes.size(), 64u);
        auto prepared = upload.prepare(c.bytes, PictureCrop(), PictureKind::recipe, 1, "Ribs");
        ASSERT_FALSE(prepared.ok()) << c.what;
        EXPECT_EQ(prepared.refusal->field, "picture") << c.what;
        // A decoder that had been given these would have failed on the
        // missing data instead, with the damaged-file message.
        EXPECT_NE(prepared.refusal->message.find("the largest we take is 1.0 megapixels"), std::string::npos)
            << c.what << ": " << prepared.refusal->message;
        EXPECT_TRUE(prepared.renditions.empty());
    }
    // Just within the limit the header passes, and the missing data is
    // what then refuses it.
    auto within = upload.prepare(jpegHeaderOnly(1000, 1000), PictureCrop(), PictureKind::recipe, 1, "Ribs");
    // Exactly 1,000,000 pixels, so the limit itself is still allowed.
    ASSERT_FALSE(within.ok());
    EXPECT_NE(within.refusal->message.find("damaged or cut short"), std::string::npos) << within.refusal->message;
}

TEST(PictureUpload, RefusesWhatIsNotAWholeJpegOrPngPicture)
{
    PictureUpload::Limits limits;
    // Low enough to exceed with a small buffer, yet above the size of the whole pictures that must
    // pass at the end.
    limits.largestBytes = 200'000;
    PictureUpload upload(limits);
    auto jpeg = jpegOf(halves(640, 480, true));
    auto png = pngOf(halves(640, 480, true));
    // Takes the bytes by value, so the whole picture stays intact for the last two checks.
    auto halfOf = [](std::vector<std::uint8_t> bytes) {
        bytes.resize(bytes.size() / 2);
        return bytes;
    };
    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg'/>";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    // The oversized file holds no picture at all, yet the expected message is about size. The byte
    // limit is therefore checked before the format.
    const Case cases[] = {
        {"nothing", {}, "Choose a JPEG or PNG"},
        {"a GIF", gif, "not a JPEG or PNG"},
        {"an SVG", std::vector<std::uint8_t>(text.begin(), text.end()), "not a JPEG or PNG"},
        {"half a JPEG", halfOf(jpeg), "damaged or cut short"},
        {"half a PNG", halfOf(png), "damaged or cut short"},
        {"a file over the byte limit", std::vector<std::uint8_t>(200'001, 0xFF), "the largest we take is"},
    };
    for (const auto& c : cases) {
        auto prepared = upload.prepare(c.bytes, PictureCrop(), PictureKind::recipe, 1, "Ribs");
        ASSERT_FALSE(prepared.ok()) << c.what;
        EXPECT_EQ(prepared.refusal->field, "picture") << c.what;
        EXPECT_NE(prepared.refusal->message.find(c.message), std::string::npos)
            << c.what << ": " << prepared.refusal->message;
    }
    // The same pictures pass when whole, so it was the cutting that got the halves refused.
    EXPECT_TRUE(upload.prepare(jpeg, PictureCrop(), PictureKind::recipe, 1, "Ribs").ok());
    EXPECT_TRUE(upload.prepare(png, PictureCrop(), PictureKind::recipe, 1, "Ribs").ok());
}

// One upload with the renditions expected from it, in the order prepare() gives them, and the part
// of the picture they are made from.
struct SizeCase {
    const char* what;
    int width;
    int height;
    PictureKind kind;
    PictureCrop crop;
    std::vector<std::pair<int, int>> sizes;
    PictureCrop::Rectangle area;
};

TEST(PictureUpload, StoresTheAppsSizesOfTheChosenPart)
{
    PictureUpload upload(PictureUpload::Limits{});
    // A recipe gets a picture of up to 1024 x 768 and a thumbnail of up to 512 x 384; a category
    // gets the smaller one alone. Nothing is enlarged: the tall photo is 900 wide, which allows
    // 900 * 3 / 4 = 675 of height, so it is stored at 900 x 675 and not stretched to 1024. The 400
    // x 300 category picture keeps its size for the same reason.
    const SizeCase cases[] = {
        {"a wide photo for a recipe", 2000, 1000, PictureKind::recipe, PictureCrop(), {{1024, 768}, {512, 384}},
         {334, 0, 1333, 1000}},
        {"a tall photo for a recipe", 900, 1600, PictureKind::recipe, PictureCrop::focus(0.5, 0), {{900, 675}, {512, 384}},
         {0, 0, 900, 675}},
        {"a drawn part smaller than the picture size", 2000, 1000, PictureKind::recipe,
         PictureCrop::rectangle({100, 100, 800, 600}), {{800, 600}, {512, 384}}, {100, 100, 800, 600}},
        {"a category picture", 1600, 1200, PictureKind::category, PictureCrop(), {{512, 384}}, {0, 0, 1600, 1200}},
        {"a small category picture", 400, 300, PictureKind::category, PictureCrop(), {{400, 300}}, {0, 0, 400, 300}},
    };
    for (const auto& c : cases) {
        auto prepared = upload.prepare(jpegOf(halves(c.width, c.height, true)), c.crop, c.kind, 7, "Smoked Ribs");
        ASSERT_TRUE(prepared.ok()) << c.what << ": " << prepared.refusal->message;
        EXPECT_EQ(prepared.area, c.area) << c.what;
        ASSERT_EQ(prepared.renditions.size(), c.sizes.size()) << c.what;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            const auto& rendition = prepared.renditions[i];
            // The size is checked twice, as the rendition reports it and, further down, as the
            // JPEG's own header declares it, so the two cannot drift apart.
            EXPECT_EQ(std::make_pair(rendition.width, rendition.height), c.sizes[i]) << c.what << " " << i;
            auto header = PictureCodec::readHeader(rendition.jpeg);
            ASSERT_TRUE(header.ok()) << c.what;
            EXPECT_EQ(header->format, platform::PictureFormat::Jpeg);
            EXPECT_EQ(std::make_pair(header->width, header->height), c.sizes[i]) << c.what << " " << i;
        }
    }
}

TEST(PictureUpload, KeepsThePartChosenAndNamesEachUploadAfresh)
{
    PictureUpload upload(PictureUpload::Limits{});
    // Red on the left, blue on the right: each half alone is one colour.
    auto bytes = jpegOf(halves(1600, 600, true));
    // The picture is 1600 wide and changes colour at 800, so this rectangle covers exactly the red
    // half. The focus at the right edge gives the largest 4 to 3 part, also 800 x 600, which is
    // the blue half.
    auto left = upload.prepare(bytes, PictureCrop::rectangle({0, 0, 800, 600}), PictureKind::recipe, 7, "Smoked Ribs");
    auto right = upload.prepare(bytes, PictureCrop::focus(1, 0.5), PictureKind::recipe, 7, "Smoked Ribs");
    ASSERT_TRUE(left.ok() && right.ok());
    for (const auto& rendition : left.renditions) {
        int width = 0, height = 0;
        Tint tint = tintOf(rendition.jpeg, width, height);
        // The red was drawn as 220 and the blue as 20. The bounds of 200 and 40 leave room for the
        // losses of compressing twice, but not for a strip of the other half.
        EXPECT_GT(tint.red, 200) << rendition.relativePath;
        EXPECT_LT(tint.blue, 40) << rendition.relativePath;
    }
    int width = 0, height = 0;
    Tint tint = tintOf(right.renditions[0].jpeg, width, height);
    EXPECT_LT(tint.red, 40);
    EXPECT_GT(tint.blue, 200);

    // The folder is the recipe's id and the name is its stem with ten hex digits after it. The
    // digits are what sets one upload's file apart from another's.
    const std::regex recipe(R"(recipes/7/smoked-ribs-[0-9a-f]{10}\.jpg)");
    const std::regex thumbnail(R"(thumbnails/7/smoked-ribs-[0-9a-f]{10}\.jpg)");
    EXPECT_TRUE(std::regex_match(left.renditions[0].relativePath, recipe)) << left.renditions[0].relativePath;
    EXPECT_TRUE(std::regex_match(left.renditions[1].relativePath, thumbnail)) << left.renditions[1].relativePath;
    // The picture and its thumbnail share a file name (the app keeps them
    // in two folders), and a second upload gets another.
    auto fileOf = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    EXPECT_EQ(fileOf(left.renditions[0].relativePath), fileOf(left.renditions[1].relativePath));
    // Same bytes, same recipe and same name: the two uploads differ only in the crop, and that
    // must be enough for a new path.
    EXPECT_NE(left.renditions[0].relativePath, right.renditions[0].relativePath);

    // Categories have no folder per id, so the path here is just the stem and the digits. The " &
    // " between the words becomes a single hyphen.
    auto category = upload.prepare(bytes, PictureCrop(), PictureKind::category, 3, "Beef & Lamb");
    ASSERT_TRUE(category.ok());
    EXPECT_TRUE(std::regex_match(category.renditions[0].relativePath,
                                 std::regex(R"(categories/beef-lamb-[0-9a-f]{10}\.jpg)")))
        << category.renditions[0].relativePath;
}

TEST(PictureUpload, APictureTurnedByItsExifDataIsCroppedAsShown)
{
    // Stored red on top and blue below, noted as turned a quarter
    // clockwise for showing: shown, blue is on the left and red on the right.
    auto bytes = jpegOf(halves(600, 1600, false));
    const std::vector<std::uint8_t> exif = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42,
                                            0,    0,    0,    8,    0,   1,   0x01, 0x12, 0, 3, 0, 0, 0, 1,
                                            0,    6,    0,    0,    0,   0,   0,   0};
    // The segment has to come straight after the two-byte start marker, hence the offset of 2.
    bytes.insert(bytes.begin() + 2, exif.begin(), exif.end());
    PictureUpload upload(PictureUpload::Limits{});
    // The rectangle is given in the picture as shown, 1600 x 600, and takes its right half. In the
    // stored 600 x 1600 it would lie outside, so this passes only when the picture is turned
    // before the crop is applied.
    auto prepared = upload.prepare(bytes, PictureCrop::rectangle({800, 0, 800, 600}), PictureKind::recipe, 1, "Ribs");
    ASSERT_TRUE(prepared.ok()) << prepared.refusal->message;
    // Width and height are swapped against the stored 600 x 1600.
    EXPECT_EQ(prepared.shownWidth, 1600);
    EXPECT_EQ(prepared.shownHeight, 600);
    int width = 0, height = 0;
    Tint tint = tintOf(prepared.renditions[0].jpeg, width, height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    // Red was stored on top and is shown on the right. A turn the wrong way would give blue here.
    EXPECT_GT(tint.red, 200);
    EXPECT_LT(tint.blue, 40);
}

TEST(PictureUpload, RefusesACropOutsideTheShapeOrTooSmallToShow)
{
    PictureUpload upload(PictureUpload::Limits{});
    auto bytes = jpegOf(halves(800, 600, true));
    // Each of these is refused for the crop, not the picture, so the editor is sent to the right
    // field. The last one has the right shape and lies inside, and is refused for its size alone.
    const PictureCrop refused[] = {
        PictureCrop::rectangle({0, 0, 900, 600}),  // wider than the picture
        PictureCrop::rectangle({0, 0, 600, 600}),  // square
        PictureCrop::rectangle({10, 10, 40, 30}),  // phones would show it as missing
    };
    for (const auto& crop : refused) {
        auto prepared = upload.prepare(bytes, crop, PictureKind::recipe, 1, "Ribs");
        ASSERT_FALSE(prepared.ok());
        EXPECT_EQ(prepared.refusal->field, "crop") << prepared.refusal->message;
    }
    // Still 4 to 3 and only slightly larger than the refused 40 x 30, so the smallest size taken
    // lies between the two.
    EXPECT_TRUE(upload.prepare(bytes, PictureCrop::rectangle({10, 10, 44, 33}), PictureKind::recipe, 1, "Ribs").ok());
}

TEST(PictureUpload, APngsClearPartsAreStoredOnWhite)
{
    Image clear;
    clear.width = 400;
    clear.height = 300;
    // JPEG has no transparency. If the alpha were simply dropped, these zero bytes would come out
    // black, so the test tells blending onto white from ignoring the alpha.
    clear.rgba.assign(clear.byteSize(), 0); // transparent black
    PictureUpload upload(PictureUpload::Limits{});
    auto prepared = upload.prepare(pngOf(clear), PictureCrop(), PictureKind::category, 1, "Beef");
    ASSERT_TRUE(prepared.ok());
    auto image = PictureCodec::decode(prepared.renditions[0].jpeg);
    ASSERT_TRUE(image.ok());
    // Checks the red byte of the first pixel and of one halfway down: 400 * 300 * 4 / 2 = 240,000
    // is the start of row 150. The 250 allows for small compression losses.
    EXPECT_GE(image->rgba[0], 250);
    EXPECT_GE(image->rgba[image->rgba.size() / 2], 250);
}

TEST(PictureUpload, StoresEachSizeWholeInsideTheMediaFolder)
{
    const std::string folder = testing::TempDir() + "console-picture-store";
    // Clears what an earlier run that stopped halfway may have left, since the files are counted
    // below.
    std::filesystem::remove_all(folder);
    server::MediaLibrary media(folder);
    PictureUpload upload(PictureUpload::Limits{});
    auto prepared = upload.prepare(jpegOf(halves(1200, 900, true)), PictureCrop(), PictureKind::recipe, 12, "Ribs");
    ASSERT_TRUE(prepared.ok());
    ASSERT_TRUE(PictureUpload::store(media, prepared).ok());
    std::vector<std::string> files;
    // Collects paths relative to the folder, the form in which a rendition names its own.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(std::filesystem::relative(entry.path(), folder).string());
    // A directory is listed in no fixed order. Sorted, "recipes/" comes before "thumbnails/",
    // which is also the order of the renditions.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u) << "a temporary file was left";
    EXPECT_EQ(files[0], prepared.renditions[0].relativePath);
    EXPECT_EQ(files[1], prepared.renditions[1].relativePath);
    auto stored = platform::readFileBytes(folder + "/" + files[1]);
    ASSERT_TRUE(stored.ok());
    // The file must hold the prepared bytes unchanged, so store() writes them as they are and does
    // not encode again.
    EXPECT_EQ(*stored, prepared.renditions[1].jpeg);

    // A path that would leave the folder is never written.
    PictureUpload::Prepared outside;
    outside.renditions.push_back({"../escaped.jpg", 1, 1, {1, 2, 3}});
    EXPECT_FALSE(PictureUpload::store(media, outside).ok());
    // The path leads to the folder's parent, so that is where a stray file would have appeared.
    EXPECT_FALSE(std::filesystem::exists(folder + "/../escaped.jpg"));
    std::filesystem::remove_all(folder);
}

// Stems end up in file paths, so just small letters, digits and hyphens may come out, whatever an
// editor types as a name.
TEST(PictureUpload, FileStemsArePlainLowercaseWords)
{
    EXPECT_EQ(PictureUpload::stemOf("Smoked Beef Brisket!"), "smoked-beef-brisket");
    // Each run of other characters turns into one hyphen, and none is kept at the ends. The
    // accented letters are not spelled out: "Pâté & Toast" splits into p, t and toast.
    EXPECT_EQ(PictureUpload::stemOf("  Pâté & Toast "), "p-t-toast");
    // Dots and slashes go the same way, so a name cannot lead into another folder.
    EXPECT_EQ(PictureUpload::stemOf("../../etc/passwd"), "etc-passwd");
    // Nothing usable is left of this name, so a fixed word stands in and the stem is never empty.
    EXPECT_EQ(PictureUpload::stemOf("€€€"), "picture");
    // Long names are cut to 48 characters, which keeps the file name short once the digits are
    // added.
    EXPECT_EQ(PictureUpload::stemOf(std::string(100, 'a')).size(), 48u);
}

} // namespace
