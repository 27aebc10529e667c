#include "server/PictureMaker.h"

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

INSTANTIATE_TEST_SUITE_P(Names, Initials,
                         testing::Values(InitialsCase{"Smoked Beef Brisket", "SBB"},
                                         InitialsCase{"Salt & Pepper Pork Belly Bites", "SPP"},
                                         InitialsCase{"Nana's Sticky Pork Ribs", "NSP"},
                                         InitialsCase{"Tri-Tip with Garlic Butter", "TTW"},
                                         InitialsCase{"Beef", "BE"}, InitialsCase{"Smoked Mackerel P\xC3\xA2t\xC3\xA9", "SMP"},
                                         InitialsCase{"", ""}, InitialsCase{"  ", ""}));

TEST(PictureMaker, DrawsThePictureAtItsSizeWithTheCaptionInLightPixels)
{
    platform::Image plain = PictureMaker::draw(400, 300, "");
    platform::Image captioned = PictureMaker::draw(400, 300, "SBB");
    ASSERT_EQ(captioned.width, 400);
    ASSERT_EQ(captioned.height, 300);
    ASSERT_EQ(captioned.rgba.size(), 400u * 300u * 4u);
    // The letters sit in the middle: the centre row differs from the
    // background, the top row does not.
    auto row = [](const platform::Image& image, int y) {
        auto begin = image.rgba.begin() + static_cast<std::ptrdiff_t>(y) * image.width * 4;
        return std::vector<std::uint8_t>(begin, begin + image.width * 4);
    };
    EXPECT_EQ(row(captioned, 0), row(plain, 0));
    EXPECT_NE(row(captioned, 150), row(plain, 150));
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
    EXPECT_FALSE(platform::fileExists(folder.pathOf("escape.jpg")));
}

} // namespace
