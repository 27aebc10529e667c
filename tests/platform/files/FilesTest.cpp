/*
 * Runs the path, folder and file functions against the real file system and checks results, error
 * texts and permission bits. The two path tests go through tables of strings, while the others
 * each make their own TemporaryFolder, so they share no files. Most set up their files with
 * writeFileAtomically and createFolders, then look at the outcome through the existence, reading
 * and listing functions, or through stat for modes. The umask belongs to the whole process, so
 * tests that depend on it hold a ScopedUmask while they run.
 */
#include "platform/files/Files.h"

#include "tests/platform/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace platform {
namespace {

using testing::TemporaryFolder;

// The mask 07777 drops the file type bits from st_mode, so the result compares directly with
// values such as 0700. If stat fails, the failure is recorded and the zeroed info makes the result
// 0.
mode_t modeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Sets the umask for one test and puts the old one back.
class ScopedUmask {
public:
    // umask sets the new mask and returns the previous one, so a single call both changes it and
    // gives the value to restore.
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

struct JoinCase {
    const char* base;
    const char* name;
    const char* joined;
};

TEST(JoinPath, PutsExactlyOneSlashBetweenTheParts)
{
    // Slashes on both sides of the joint collapse to one, however many there are: "data/" and
    // "//images" give "data/images". An empty part adds no slash, so "" with "images" stays a
    // relative path, and the base "/" keeps its own slash.
    const JoinCase cases[] = {
        {"data", "images", "data/images"},
        {"data/", "images", "data/images"},
        {"data", "/images", "data/images"},   // a leading slash does not restart at the root
        {"data/", "//images", "data/images"},
        {"/", "images", "/images"},
        {"", "images", "images"},
        {"data", "", "data"},
        {"/home/cook/.local/share/brazzly", "thumbnails/12/rib.jpg",
         "/home/cook/.local/share/brazzly/thumbnails/12/rib.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joinPath(c.base, c.name), c.joined) << "base \"" << c.base << "\", name \"" << c.name << "\"";
}

TEST(ParentFolder, GivesTheFolderPartOfAPath)
{
    // A bare name gives "." and a file at the root gives "/", so the result is a usable folder
    // path in each of these cases and not an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"data/images/rib.jpg", "data/images"},
        {"rib.jpg", "."},
        {"/rib.jpg", "/"},
        {"/home/cook/prefs.json", "/home/cook"},
    };
    for (const auto& [path, folder] : cases)
        EXPECT_EQ(parentFolder(path), folder) << path;
}

TEST(Folders, CreatesMissingParentsAndAcceptsAnExistingFolder)
{
    TemporaryFolder temp;
    // None of the three levels below the temporary folder exists yet, so one call has to make them
    // all.
    std::string deep = temp / "images/34/large";

    ASSERT_TRUE(createFolders(deep).ok());
    EXPECT_TRUE(folderExists(deep));
    EXPECT_TRUE(createFolders(deep).ok()) << "an existing folder is not an error";
    // The trailing slash leaves an empty last part, which must not be taken for a folder without a
    // name.
    EXPECT_TRUE(createFolders(temp / "trailing/slash/").ok());
    EXPECT_TRUE(folderExists(temp / "trailing/slash"));
}

TEST(Folders, FailsWhenAFileIsInTheWay)
{
    TemporaryFolder temp;
    // A plain file takes the name, first as the folder asked for and then as a parent of it. Both
    // must fail, since an existing entry counts as success only when it is a folder.
    ASSERT_TRUE(writeFileAtomically(temp / "images", std::string_view("not a folder")).ok());

    auto leaf = createFolders(temp / "images");
    EXPECT_FALSE(leaf.ok());
    auto below = createFolders(temp / "images/34");
    EXPECT_FALSE(below.ok());
    EXPECT_FALSE(createFolders("").ok());
}

TEST(Folders, OwnerOnlyIsExactlyOwnerOnlyWhateverTheUmaskOrEarlierMode)
{
    TemporaryFolder temp;
    // With a umask of 0 nothing is masked off, so a mode of 0700 can come only from createFolders
    // itself.
    ScopedUmask permissive(0);

    ASSERT_TRUE(createFolders(temp / "fresh", Access::OwnerOnly).ok());
    EXPECT_EQ(modeOf(temp / "fresh"), 0700u);

    // Under the umask of 0 this folder really gets 0777, which gives the next call something to
    // tighten.
    ASSERT_EQ(::mkdir((temp / "loose").c_str(), 0777), 0);
    ASSERT_TRUE(createFolders(temp / "loose", Access::OwnerOnly).ok());
    EXPECT_EQ(modeOf(temp / "loose"), 0700u) << "an existing folder is tightened";
}

TEST(Existence, TellsFilesAndFoldersApart)
{
    TemporaryFolder temp;
    ASSERT_TRUE(writeFileAtomically(temp / "note.txt", std::string_view("x")).ok());

    EXPECT_TRUE(fileExists(temp / "note.txt"));
    EXPECT_FALSE(folderExists(temp / "note.txt"));
    EXPECT_TRUE(folderExists(temp.path()));
    // A folder is not a file here, so fileExists asks for more than a path that exists.
    EXPECT_FALSE(fileExists(temp.path()));
    EXPECT_FALSE(fileExists(temp / "missing"));
    EXPECT_FALSE(folderExists(temp / "missing"));
}

TEST(AtomicWrite, WritesReplacesAndReadsBackBytesExactly)
{
    TemporaryFolder temp;
    std::string path = temp / "picture.bin";
    std::vector<std::uint8_t> bytes;
    // The i >> 8 term shifts the pattern by one in each block of 256 bytes, so a neighbouring
    // block that is repeated, dropped or swapped changes the result.
    for (int i = 0; i < 300000; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i * 31 + (i >> 8)));
    bytes[10] = 0; // embedded zero bytes must survive

    ASSERT_TRUE(writeFileAtomically(path, std::string_view("old content that is longer")).ok());
    ASSERT_TRUE(writeFileAtomically(path, bytes).ok());

    auto read = readFileBytes(path);
    ASSERT_TRUE(read.ok()) << read.errorText();
    EXPECT_EQ(*read, bytes);

    // Replacing 300000 bytes with none shows that nothing of the old content stays. An empty file
    // then reads as a success with empty text, not as an error.
    ASSERT_TRUE(writeFileAtomically(path, std::string_view("")).ok());
    auto empty = readFileText(path);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, "");
}

TEST(AtomicWrite, LeavesNoTemporaryFilesBehind)
{
    TemporaryFolder temp;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(writeFileAtomically(temp / "prefs.json", std::string_view("{}")).ok());

    // The whole listing is compared, so one leftover from any of the five writes fails the test.
    auto names = listFolder(temp.path());
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(*names, std::vector<std::string>{"prefs.json"});
}

TEST(AtomicWrite, AFailedReplaceCleansUpAndReportsThePath)
{
    TemporaryFolder temp;
    // A non-empty folder cannot be replaced by a file, so the rename fails.
    ASSERT_TRUE(createFolders(temp / "target/inside").ok());

    auto status = writeFileAtomically(temp / "target", std::string_view("data"));
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.errorText().find("target"), std::string::npos) << status.errorText();

    auto names = listFolder(temp.path());
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(*names, std::vector<std::string>{"target"}) << "the temporary file was removed";
}

TEST(AtomicWrite, FailsIntoAMissingFolderOrWithoutAName)
{
    TemporaryFolder temp;
    // The writer does not create missing parents, unlike createFolders. An empty path and a path
    // ending in a slash both lack a file name to write to.
    EXPECT_FALSE(writeFileAtomically(temp / "missing/file", std::string_view("x")).ok());
    EXPECT_FALSE(writeFileAtomically("", std::string_view("x")).ok());
    EXPECT_FALSE(writeFileAtomically(temp.path() + "/", std::string_view("x")).ok());
}

TEST(AtomicWrite, ModesFollowTheUmaskOrAreOwnerOnly)
{
    TemporaryFolder temp;
    // With this mask an ordinary file asked for with 0666 ends up as 0644, because 022 takes the
    // write bit from group and others.
    ScopedUmask typical(022);

    ASSERT_TRUE(writeFileAtomically(temp / "ordinary", std::string_view("x")).ok());
    EXPECT_EQ(modeOf(temp / "ordinary"), 0644u);

    ASSERT_TRUE(writeFileAtomically(temp / "private", std::string_view("x"), Access::OwnerOnly).ok());
    EXPECT_EQ(modeOf(temp / "private"), 0600u);

    // Replacing a loose file with an owner-only one gives the new mode.
    ASSERT_TRUE(writeFileAtomically(temp / "ordinary", std::string_view("y"), Access::OwnerOnly).ok());
    EXPECT_EQ(modeOf(temp / "ordinary"), 0600u);
}

// A reader running alongside the writer must only ever see one complete
// version: a write in place would show a mix or a short file.
TEST(AtomicWrite, AConcurrentReaderSeesOnlyWholeVersions)
{
    TemporaryFolder temp;
    std::string path = temp / "shared";
    const std::size_t size = 64 * 1024;
    // The first version must exist before the reader starts, or its first look could find no file
    // and count as torn.
    ASSERT_TRUE(writeFileAtomically(path, std::string(size, 'a')).ok());

    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (writing) {
            std::ifstream in(path, std::ios::binary);
            std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The size is compared first, so a short read fails without building the two
            // comparison strings.
            bool whole = seen.size() == size && (seen == std::string(size, 'a') || seen == std::string(size, 'b'));
            if (!whole)
                ++torn;
        }
    });
    // Round 0 writes 'b' over the initial 'a' and the letters alternate from there, so each write
    // changes the content. EXPECT is used because ASSERT would return with the reader still
    // joinable, and destroying such a thread ends the program.
    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE(writeFileAtomically(path, std::string(size, i % 2 ? 'a' : 'b')).ok());
    // The flag has to be cleared before the join, as the reader loops until it sees it.
    writing = false;
    reader.join();

    EXPECT_EQ(torn.load(), 0);
}

TEST(ReadFile, ReportsMissingFilesAndFoldersAsErrors)
{
    TemporaryFolder temp;
    auto missing = readFileBytes(temp / "missing.jpg");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.errorText().find("missing.jpg"), std::string::npos) << missing.errorText();

    // On Linux a folder can be opened for reading and the error comes with the read, so a check of
    // the open alone would miss this.
    EXPECT_FALSE(readFileText(temp.path()).ok()) << "a folder is not a file";
}

TEST(DeleteFile, RemovesAFileAndAcceptsOneThatIsNotThere)
{
    TemporaryFolder temp;
    ASSERT_TRUE(writeFileAtomically(temp / "old.jpg", std::string_view("x")).ok());

    EXPECT_TRUE(deleteFile(temp / "old.jpg").ok());
    EXPECT_FALSE(fileExists(temp / "old.jpg"));
    // Deleting promises that the file is gone afterwards, so a second call succeeds too.
    EXPECT_TRUE(deleteFile(temp / "old.jpg").ok()) << "already gone";
    EXPECT_FALSE(deleteFile(temp.path()).ok()) << "folders are not deleted as files";
    EXPECT_TRUE(folderExists(temp.path()));
}

TEST(ListFolder, GivesSortedNamesOfFilesAndFolders)
{
    TemporaryFolder temp;
    // "b.jpg" is made before "a.jpg", so names given in order of creation would not pass for
    // sorted ones.
    ASSERT_TRUE(writeFileAtomically(temp / "b.jpg", std::string_view("x")).ok());
    ASSERT_TRUE(writeFileAtomically(temp / "a.jpg", std::string_view("x")).ok());
    ASSERT_TRUE(createFolders(temp / "c").ok());

    auto names = listFolder(temp.path());
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(*names, (std::vector<std::string>{"a.jpg", "b.jpg", "c"}));

    // An empty folder is a success with no names, which also shows that "." and ".." are left out.
    // A missing folder is an error, so the two can be told apart.
    auto empty = listFolder(temp / "c");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());

    EXPECT_FALSE(listFolder(temp / "missing").ok());
}

} // namespace
} // namespace platform
