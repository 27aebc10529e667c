/*
 * Checks the drawing targets without a scene: reading back and saving a software surface,
 * Painter's clip stack, and the window size chosen for a desktop. Painter takes rectangles as x,
 * y, width and height with y up, while the pixels read back start at the top row, so the tests
 * convert between the two. Failures are expected as results whose ok() is false.
 */
#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"
#include "platform/render/Painter.h"
#include "platform/render/SurfaceTarget.h"
#include "platform/render/WindowTarget.h"
#include "platform/runtime/DebugLogCapture.h"

#include "tests/platform/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace platform::render {
namespace {

using Folder = platform::testing::TemporaryFolder;

TEST(SurfaceTarget, ScreenshotReadsBackAsTheSamePicture)
{
    auto target = SurfaceTarget::create(30, 20);
    ASSERT_TRUE(target.ok()) << target.errorText();
    {
        Painter painter((*target)->renderer(), 30, 20);
        painter.clear({0, 0, 0, 1});
        // The lower-left 10 x 5 in red: the bottom rows of the picture.
        painter.fill({0, 0, 10, 5}, {}, {1, 0, 0, 1});
    }
    Folder folder;
    ASSERT_TRUE((*target)->savePng(folder / "shot.png").ok());

    auto bytes = readFileBytes(folder / "shot.png");
    ASSERT_TRUE(bytes.ok());
    auto decoded = PictureCodec::decode(*bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.errorText();
    EXPECT_EQ(decoded->width, 30);
    EXPECT_EQ(decoded->height, 20);
    // PNG is lossless, so the decoded bytes must equal the surface's exactly, alpha included.
    EXPECT_EQ(decoded->rgba, (*target)->readPixels().rgba);
    // Row 19 (the last, top row first) column 0 is red; row 0 is black.
    auto at = [&](int x, int row) { return decoded->rgba[static_cast<std::size_t>((row * 30 + x) * 4)]; };
    // The red area is columns 0 to 9 of rows 15 to 19. (9, 15) is its inner corner, and (10, 19)
    // and (0, 14) lie one pixel outside it.
    EXPECT_EQ(at(0, 19), 255);
    EXPECT_EQ(at(9, 15), 255);
    EXPECT_EQ(at(10, 19), 0);
    EXPECT_EQ(at(0, 14), 0);
    EXPECT_EQ(at(0, 0), 0);
}

TEST(SurfaceTarget, RefusesImpossibleSizes)
{
    // Zero, negative and oversized dimensions must each come back as an error and not as a target.
    EXPECT_FALSE(SurfaceTarget::create(0, 10).ok());
    EXPECT_FALSE(SurfaceTarget::create(10, -1).ok());
    EXPECT_FALSE(SurfaceTarget::create(100000, 10).ok());
}

TEST(SurfaceTarget, SavingIntoAMissingFolderFails)
{
    auto target = SurfaceTarget::create(4, 4);
    ASSERT_TRUE(target.ok());
    EXPECT_FALSE((*target)->savePng("/nonexistent-folder/x/shot.png").ok());
}

TEST(Painter, NestedClipsIntersectAndAnEmptyClipDrawsNothing)
{
    auto target = SurfaceTarget::create(40, 40);
    ASSERT_TRUE(target.ok());
    Painter painter((*target)->renderer(), 40, 40);
    painter.clear({0, 0, 0, 1});
    painter.pushClip({0, 0, 20, 40});
    // This clip spans columns 10 to 39. Cut by the first one, columns 0 to 19, it leaves 10 to 19
    // for the white fill.
    painter.pushClip({10, 0, 30, 40});
    painter.fill({0, 0, 40, 40}, {}, {1, 1, 1, 1});
    // An empty intersection has to block the fill; treated as no clip at all, it would let blue
    // spread over the surface.
    painter.pushClip({30, 0, 5, 5}); // outside the clip below: nothing
    painter.fill({0, 0, 40, 40}, {}, {0, 0, 1, 1});
    painter.popClip();
    painter.popClip();
    painter.popClip();
    Image image = (*target)->readPixels();
    auto red = [&](int x) { return image.rgba[static_cast<std::size_t>((20 * 40 + x) * 4)]; };
    auto blue = [&](int x) { return image.rgba[static_cast<std::size_t>((20 * 40 + x) * 4 + 2)]; };
    EXPECT_EQ(red(9), 0);
    EXPECT_EQ(red(10), 255);
    EXPECT_EQ(red(19), 255);
    EXPECT_EQ(red(20), 0);
    // White has full blue as well, so 255 is expected in columns 10 to 19; blue anywhere else
    // would come from the second fill.
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(blue(x), x >= 10 && x < 20 ? 255 : 0) << x;
}

// A screen size, a desktop size and the window expected from them.
struct FitCase {
    int screenWidth, screenHeight, desktopWidth, desktopHeight;
    int windowWidth, windowHeight;
};

class WindowFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFit, KeepsTheScreensShapeInsideTheDesktop)
{
    const FitCase& c = GetParam();
    int w = 0, h = 0;
    WindowTarget::fitToDesktop(c.screenWidth, c.screenHeight, c.desktopWidth, c.desktopHeight, w, h);
    EXPECT_EQ(w, c.windowWidth);
    EXPECT_EQ(h, c.windowHeight);
}

// The window takes at most nine tenths of the desktop and is never enlarged. For the first case
// 1080 x 0.9 = 972 limits the height, and 1080 x 972 / 2400 = 437.4 gives a width of 437. On the
// narrow desktop the width is the limit: 500 x 0.9 = 450, and the height follows as 1000.
INSTANTIATE_TEST_SUITE_P(Desktops, WindowFit,
                         ::testing::Values(FitCase{1080, 2400, 1920, 1080, 437, 972},  // phone on a laptop
                                           FitCase{1536, 2048, 1920, 1080, 729, 972},  // tablet
                                           FitCase{1080, 2400, 3840, 4000, 1080, 2400}, // room to spare: 1:1
                                           FitCase{1080, 2400, 500, 4000, 450, 1000},  // a narrow desktop
                                           FitCase{1080, 2400, 0, 0, 1080, 2400}));    // desktop unknown

} // namespace
} // namespace platform::render
