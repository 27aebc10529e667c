/*
 * Checks how a crop becomes a pixel rectangle of a wanted shape, here 4 to 3. A crop is either a
 * focus point, given as fractions of the width and height, or a rectangle drawn in pixels, and
 * both are resolved by choose() against the picture's size. A focus is always fitted into the
 * picture in these cases, while a drawn rectangle is refused when it does not fit. The text forms
 * are parsed first and then go through the same choose().
 */
#include "server/console/PictureCrop.h"

#include <gtest/gtest.h>

namespace {

using server::console::PictureCrop;
using Rectangle = PictureCrop::Rectangle;

// One picture and crop, with the rectangle expected as left, top, width and height.
struct CropCase {
    const char* what;
    PictureCrop crop;
    int width;
    int height;
    Rectangle expected;
};

TEST(PictureCrop, AFocusKeepsTheLargestRectangleOfTheShapeAroundIt)
{
    // At 2000 x 1000 the full height allows 1000 * 4 / 3 = 1333 pixels of width. Centred, left is
    // 1000 - 666.5 = 333.5, rounded to 334; a focus of 0.4 gives 800 - 666.5 = 133.5, so 134. Near
    // an edge the rectangle is pushed back inside: 2000 - 1333 = 667 is the furthest left can go.
    const CropCase cases[] = {
        {"wide picture, centred", PictureCrop(), 2000, 1000, {334, 0, 1333, 1000}},
        {"wide picture, focus on the left edge", PictureCrop::focus(0, 0.5), 2000, 1000, {0, 0, 1333, 1000}},
        {"wide picture, focus on the right edge", PictureCrop::focus(1, 0.5), 2000, 1000, {667, 0, 1333, 1000}},
        {"wide picture, focus left of middle", PictureCrop::focus(0.4, 0.5), 2000, 1000, {134, 0, 1333, 1000}},
        {"tall picture, centred", PictureCrop(), 768, 1024, {0, 224, 768, 576}},
        {"tall picture, focus at the top", PictureCrop::focus(0.5, 0.1), 768, 1024, {0, 0, 768, 576}},
        {"tall picture, focus at the bottom", PictureCrop::focus(0.5, 1), 768, 1024, {0, 448, 768, 576}},
        {"already the shape", PictureCrop(), 1024, 768, {0, 0, 1024, 768}},
    };
    for (const auto& c : cases) {
        auto choice = c.crop.choose(c.width, c.height, 4, 3);
        ASSERT_TRUE(choice.ok()) << c.what << ": " << choice.problem;
        EXPECT_EQ(choice.area, c.expected) << c.what << ": " << choice.area.left << "," << choice.area.top << " "
                                           << choice.area.width << "x" << choice.area.height;
    }
}

TEST(PictureCrop, ADrawnRectangleMustLieInsideAndHaveTheShape)
{
    EXPECT_TRUE(PictureCrop::rectangle({100, 100, 800, 600}).choose(2000, 1000, 4, 3).ok());
    // Whole pixels round: 801 x 600 is still the shape.
    EXPECT_TRUE(PictureCrop::rectangle({0, 0, 801, 600}).choose(2000, 1000, 4, 3).ok());
    // Touches the right and bottom edges exactly, 1200 + 800 = 2000 and 400 + 600 = 1000, which is
    // still inside.
    EXPECT_TRUE(PictureCrop::rectangle({1200, 400, 800, 600}).choose(2000, 1000, 4, 3).ok());

    const Rectangle refused[] = {
        {1201, 400, 800, 600}, // one pixel past the right edge
        {0, 401, 800, 600},    // past the bottom
        {-1, 0, 800, 600},     // before the left edge
        {0, 0, 800, 800},      // square
        {0, 0, 1000, 600},     // too wide
        {0, 0, 0, 0},          // empty
    };
    for (const auto& area : refused) {
        auto choice = PictureCrop::rectangle(area).choose(2000, 1000, 4, 3);
        EXPECT_FALSE(choice.ok()) << area.left << "," << area.top << " " << area.width << "x" << area.height;
    }
}

TEST(PictureCrop, ReadsRectanglesAndFocusPointsFromText)
{
    auto rectangle = PictureCrop::parseRectangle("10,20,400,300");
    ASSERT_TRUE(rectangle);
    EXPECT_EQ(rectangle->choose(1000, 1000, 4, 3).area, (Rectangle{10, 20, 400, 300}));
    auto focus = PictureCrop::parseFocus("0,1");
    ASSERT_TRUE(focus);
    // The picture is cut at its sides and keeps its full height, so the 1 for the vertical focus
    // moves nothing.
    EXPECT_EQ(focus->choose(2000, 1000, 4, 3).area, (Rectangle{0, 0, 1333, 1000}));

    // Needs exactly four whole numbers, with no spaces and nothing after the last.
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "a,2,3,4", "1, 2,3,4", "1,2,3,4x"})
        EXPECT_FALSE(PictureCrop::parseRectangle(bad)) << bad;
    // Both parts must lie from 0 to 1. "nan" can be read as a number but lies in no range, so it
    // has to be refused as well.
    for (const char* bad : {"", "0.5", "0.5,1.5", "-0.1,0.5", "nan,0.5", "0.5,0.5,0.5"})
        EXPECT_FALSE(PictureCrop::parseFocus(bad)) << bad;
}

} // namespace
