/*
 * Checks the path from a name to a picture on disk: a name shrinks to initials, the initials are
 * drawn as a caption, the pixels are encoded by file extension, and a list of orders fills the
 * gaps in a media folder. Drawing and encoding are tested in memory, by looking at pixels and
 * decoding the bytes again. The tests that write files use a temporary folder of their own, so
 * none depends on what another left behind.
 */
#include "server/media/PictureMaker.h"

#include "ServerTestSupport.h"

#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"

#include <gtest/gtest.h>

namespace {

using server::MediaLibrary;
using server::PictureMaker;
using server_test::TemporaryFolder;

struct InitialsCase {
    const char* name;
    const char* initials;
};

class Initials : public testing::TestWithParam<InitialsCase> {};

TEST_P(Initials, ComeFromTheFirstLettersOfTheWords)
{
    EXPECT_EQ(PictureMaker::initialsOf(GetParam().name), GetParam().initials);
}

// At most three letters are kept, in capitals. A lone "&" gives no letter, a hyphen starts a new
// word (Tri-Tip with gives T, T, W), one word alone gives its first two letters, and a blank name
// gives nothing.
INSTANTIATE_TEST_SUITE_P(Names, Initials,
                         testing::Values(InitialsCase{"Smoked Beef Brisket", "SBB"},
                                         InitialsCase{"Salt & Pepper Pork Belly Bites", "SPP"},
                                         InitialsCase{"Nana's Sticky Pork Ribs", "NSP"},
                                         InitialsCase{"Tri-Tip with Garlic Butter", "TTW"},
                                         InitialsCase{"Beef", "BE"}, InitialsCase{"Smoked Mackerel P\xC3\xA2t\xC3\xA9", "SMP"},
                                         InitialsCase{"", ""}, InitialsCase{"  ", ""}));

// Pixels light enough to be the caption's letters; the warm background
// never gets near white.
int lightPixelsInRow(const platform::Image& image, int y)
{
    int light = 0;
    for (int x = 0; x < image.width; ++x) {
        // Four bytes to a pixel, row after row. The cast comes first so that the whole index is
        // worked out in std::size_t and not in int.
        const std::uint8_t* pixel = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
        light += pixel[0] > 240 && pixel[1] > 240 && pixel[2] > 240;
    }
    return light;
}

TEST(PictureMaker, DrawsThePictureAtItsSizeWithTheCaptionInTheMiddle)
{
    platform::Image captioned = PictureMaker::draw(400, 300, "SBB");
    ASSERT_EQ(captioned.width, 400);
    ASSERT_EQ(captioned.height, 300);
    ASSERT_EQ(captioned.rgba.size(), 400u * 300u * 4u);
    // Row 150 is half of 300, so it cuts through the letters; rows 5 and 295 lie near the edges,
    // where the caption must not reach.
    EXPECT_GT(lightPixelsInRow(captioned, 150), 20);
    EXPECT_EQ(lightPixelsInRow(captioned, 5), 0);
    EXPECT_EQ(lightPixelsInRow(captioned, 295), 0);
    // Without a caption the same row has no light pixel, so the ones counted above come from the
    // letters and not from the background.
    EXPECT_EQ(lightPixelsInRow(PictureMaker::draw(400, 300, ""), 150), 0);
    // Every pixel is opaque, so JPEG and PNG copies look the same.
    for (std::size_t i = 3; i < captioned.rgba.size(); i += 4)
        ASSERT_EQ(captioned.rgba[i], 255);
}

TEST(PictureMaker, TinyPicturesStillGetDrawn)
{
    platform::Image tiny = PictureMaker::draw(32, 32, "FRP");
    EXPECT_EQ(tiny.width, 32);
    EXPECT_EQ(tiny.rgba.size(), 32u * 32u * 4u);
}

TEST(PictureMaker, EncodesByExtensionAndDecodesBackAtTheSameSize)
{
    platform::Image image = PictureMaker::draw(64, 48, "AB");
    // The upper-case name shows that the extension is matched without regard to case.
    for (const char* name : {"x.jpg", "x.jpeg", "x.png", "X.PNG"}) {
        auto bytes = PictureMaker::encode(image, name);
        ASSERT_TRUE(bytes.ok()) << name << ": " << bytes.errorText();
        auto decoded = platform::PictureCodec::decode(*bytes);
        ASSERT_TRUE(decoded.ok()) << name;
        EXPECT_EQ(decoded->width, 64);
        EXPECT_EQ(decoded->height, 48);
    }
    EXPECT_FALSE(PictureMaker::encode(image, "x.gif").ok());
}

TEST(PictureMaker, MakesOnlyThePicturesThatAreMissing)
{
    TemporaryFolder folder;
    MediaLibrary media(folder.pathOf("media"));
    std::vector<PictureMaker::Order> orders = {{"recipes/1/a.jpg", 40, 30, "A"},
                                               {"thumbnails/1/a.jpg", 20, 15, "A"},
                                               {"categories/c.png", 40, 30, "C"}};
    auto made = PictureMaker::makeMissing(media, orders);
    ASSERT_TRUE(made.ok()) << made.errorText();
    EXPECT_EQ(*made, 3);
    for (const auto& order : orders)
        EXPECT_TRUE(platform::fileExists(folder.pathOf("media/" + order.relativePath))) << order.relativePath;

    // A picture that is already there is left as it is.
    ASSERT_TRUE(platform::writeFileAtomically(folder.pathOf("media/recipes/1/a.jpg"), std::string("kept")).ok());
    // One file is changed and one deleted, so the second run has exactly one picture to make. The
    // text "kept" is no picture, yet it stays: being there is enough.
    ASSERT_TRUE(platform::deleteFile(folder.pathOf("media/categories/c.png")).ok());
    made = PictureMaker::makeMissing(media, orders);
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(*made, 1);
    EXPECT_EQ(platform::readFileText(folder.pathOf("media/recipes/1/a.jpg")).valueOr(""), "kept");
    EXPECT_TRUE(platform::fileExists(folder.pathOf("media/categories/c.png")));
}

TEST(PictureMaker, RefusesPathsOutsideTheMediaFolder)
{
    TemporaryFolder folder;
    MediaLibrary media(folder.pathOf("media"));
    EXPECT_FALSE(PictureMaker::makeMissing(media, {{"../escape.jpg", 10, 10, "E"}}).ok());
    // From the media folder, "../escape.jpg" would land right here, one level up.
    EXPECT_FALSE(platform::fileExists(folder.pathOf("escape.jpg")));
}

} // namespace
