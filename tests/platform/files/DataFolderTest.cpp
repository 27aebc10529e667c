#include "platform/files/DataFolder.h"

#include "platform/files/Files.h"
#include "tests/platform/files/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct EnvironmentCase {
    const char* xdgDataHome;
    const char* home;
    const char* folder;
};

TEST(DataFolder, FollowsTheXdgDataHomeRules)
{
    const EnvironmentCase cases[] = {
        {"/srv/data", "/home/cook", "/srv/data/brazzly"},
        {"/srv/data/", "/home/cook", "/srv/data/brazzly"},
        {"", "/home/cook", "/home/cook/.local/share/brazzly"},
        // A relative XDG_DATA_HOME is invalid and ignored.
        {"relative/data", "/home/cook", "/home/cook/.local/share/brazzly"},
        {"/srv/data", "", "/srv/data/brazzly"},
    };
    for (const auto& c : cases) {
        auto folder = DataFolder::fromEnvironment(c.xdgDataHome, c.home);
        ASSERT_TRUE(folder.ok()) << c.xdgDataHome << " / " << c.home;
        EXPECT_EQ(folder->path(), c.folder) << "XDG_DATA_HOME \"" << c.xdgDataHome << "\", HOME \"" << c.home << "\"";
    }
}

TEST(DataFolder, WithoutAnyHomeAsksForDataDir)
{
    auto folder = DataFolder::fromEnvironment("", "");
    ASSERT_FALSE(folder.ok());
    EXPECT_NE(folder.errorText().find("--data-dir"), std::string::npos) << folder.errorText();
}

TEST(DataFolder, AGivenFolderIsUsedAsItIsAndCreatedOnRequest)
{
    testing::TemporaryFolder temp;
    DataFolder folder = DataFolder::at(temp / "run/data");

    EXPECT_EQ(folder.path(), temp / "run/data");
    EXPECT_EQ(folder.pathOf("images"), temp / "run/data/images");
    EXPECT_FALSE(folderExists(folder.path()));
    ASSERT_TRUE(folder.create().ok());
    EXPECT_TRUE(folderExists(folder.path()));
}

} // namespace
} // namespace platform
