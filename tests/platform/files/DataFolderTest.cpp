/*
 * Checks where a DataFolder points, given the two environment values as arguments or an explicit
 * path, and what create() does on disk. The environment tests only compare strings, so their
 * folders need not exist; the others work inside a TemporaryFolder. Building a DataFolder makes no
 * folder: that happens in create(), which also settles the permissions.
 */
#include "platform/files/DataFolder.h"

#include "platform/files/Files.h"
#include "tests/platform/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace platform {
namespace {

struct EnvironmentCase {
    const char* xdgDataHome;
    const char* home;
    const char* folder;
};

TEST(DataFolder, FollowsTheXdgDataHomeRules)
{
    // An absolute XDG_DATA_HOME wins, with or without a trailing slash, and then HOME may be
    // empty. An empty one falls back to .local/share under HOME.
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

TEST(DataFolder, ItIsTheOwnersOnlyUnlessItIsASharedFolder)
{
    // The mask drops the file type but keeps the sticky, setuid and setgid bits along with the
    // permissions. A failed stat gives 0, which matches none of the expected modes.
    auto modeOf = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0u;
    };
    testing::TemporaryFolder temp;
    struct Case {
        const char* what;
        const char* name;
        // Zero means that the folder does not exist yet and create() has to make it.
        mode_t before;
        unsigned after;
    };
    // An existing 0755 folder is tightened to 0700, but 01777 is left alone, since narrowing a
    // shared folder would lock out its other users.
    for (const Case& c : {Case{"made now", "new/data", 0, 0700}, Case{"left open", "open", 0755, 0700},
                          Case{"shared and sticky", "shared", 01777, 01777}}) {
        SCOPED_TRACE(c.what);
        const std::string path = temp / c.name;
        if (c.before) {
            ASSERT_TRUE(createFolders(path).ok());
            // Set explicitly because the umask can alter the mode a new folder gets, whereas chmod
            // ignores it.
            ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        }
        ASSERT_TRUE(DataFolder::at(path).create().ok());
        EXPECT_EQ(modeOf(path), c.after);
    }
}

} // namespace
} // namespace platform
