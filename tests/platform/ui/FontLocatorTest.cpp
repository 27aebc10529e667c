/*
 * Checks how font files are chosen for the regular, bold and icon faces, using real files on disk.
 * Intact fonts come from the configured font directory, while damaged or absent ones are staged in
 * a temporary folder. A face that cannot be opened is replaced by another font, and the
 * replacement is both listed in the result and logged; the icon font has no substitute. The log
 * capture must be created before the lookup, or its lines would be missed. A font cache at the end
 * shows that a missing icon font leaves the text faces working.
 */
#include "platform/files/Files.h"
#include "platform/runtime/DebugLogCapture.h"
#include "platform/ui/FontCache.h"
#include "platform/ui/FontLocator.h"

#include "tests/platform/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace platform::ui {
namespace {

using Folder = platform::testing::TemporaryFolder;

TEST(FontLocator, FindsTheDejaVuFacesInTheirFolder)
{
    DebugLogCapture log;
    FontFiles files = FontLocator::locate(BRAZZLY_FONT_DIR);
    EXPECT_EQ(files.regular, joinPath(BRAZZLY_FONT_DIR, "DejaVuSans.ttf"));
    EXPECT_EQ(files.bold, joinPath(BRAZZLY_FONT_DIR, "DejaVuSans-Bold.ttf"));
    EXPECT_EQ(files.icon, FontLocator::defaultIconFont());
    EXPECT_TRUE(files.fallbacks.empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST(FontLocator, FallsBackToAnotherDejaVuFaceWithALogLine)
{
    // A folder whose regular face is damaged and whose bold face is missing.
    Folder folder;
    ASSERT_TRUE(writeFileAtomically(folder / "DejaVuSans.ttf", std::string_view("not a font")).ok());
    DebugLogCapture log;
    FontFiles files = FontLocator::locate(folder.path());
    EXPECT_TRUE(FontLocator::opens(files.regular)) << files.regular;
    EXPECT_TRUE(FontLocator::opens(files.bold)) << files.bold;
    EXPECT_NE(files.regular, folder / "DejaVuSans.ttf");
    // One entry for each replaced face, the damaged regular and the missing bold. The icon font
    // does not count here.
    EXPECT_EQ(files.fallbacks.size(), 2u);
    EXPECT_TRUE(log.contains("DejaVuSans.ttf is missing or damaged"));
    EXPECT_TRUE(log.contains("DejaVuSans-Bold.ttf is missing or damaged"));
}

TEST(FontLocator, WithoutTheIconFontIconsDrawNothingAndSaySo)
{
    Folder folder;
    ASSERT_TRUE(writeFileAtomically(folder / "icons.ttf", std::string_view("not a font")).ok());
    DebugLogCapture log;
    EXPECT_EQ(FontLocator::locateIconFont(folder / "icons.ttf"), "");
    EXPECT_TRUE(log.contains("icon font"));

    FontCache fonts(joinPath(BRAZZLY_FONT_DIR, "DejaVuSans.ttf"), joinPath(BRAZZLY_FONT_DIR, "DejaVuSans-Bold.ttf"));
    // The cache was given no icon font, so asking for that style returns an error instead of
    // drawing with a text face.
    EXPECT_FALSE(fonts.font(40, FontStyle::Icon).ok());
    EXPECT_TRUE(fonts.font(40, FontStyle::Regular).ok());
}

TEST(FontLocator, OpensOnlyRealFonts)
{
    Folder folder;
    // The length is spelled out because the text begins with a zero byte, where a view made from
    // the bare literal would end at once. It is 4 bytes plus the 7 letters of "garbage".
    ASSERT_TRUE(writeFileAtomically(folder / "fake.ttf", std::string_view("\x00\x01\x00\x00garbage", 11)).ok());
    EXPECT_FALSE(FontLocator::opens(folder / "fake.ttf"));
    EXPECT_FALSE(FontLocator::opens(folder / "absent.ttf"));
    EXPECT_TRUE(FontLocator::opens(joinPath(BRAZZLY_FONT_DIR, "DejaVuSans.ttf")));
}

} // namespace
} // namespace platform::ui
