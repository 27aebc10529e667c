/*
 * Checks how a server key is generated, parsed from text, read from a file and compared. Loading
 * from a data folder is run twice on the same folder, to show that the first call creates the key
 * and the second returns the same one. Tests that touch files work in a temporary folder of their
 * own, so no key carries over from one to another.
 */
#include "server/ApiKey.h"

#include "ServerTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/stat.h>

namespace {

using server::ApiKey;
using server_test::TemporaryFolder;

void writeFile(const std::string& path, const std::string& text)
{
    // The unnamed stream is closed at the end of this statement, so the text is on file before the
    // caller goes on to read it.
    std::ofstream(path) << text;
}

TEST(ApiKey, GeneratedKeysAreFiftyOneVisibleCharactersAndDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        ApiKey key = ApiKey::generate();
        ASSERT_EQ(key.secretText().size(), 51u);
        for (char c : key.secretText())
            EXPECT_TRUE(c >= 0x21 && c <= 0x7E) << int(c);
        seen.insert(key.secretText());
    }
    // A set drops duplicates, so 20 entries mean that no two keys were equal.
    EXPECT_EQ(seen.size(), 20u);
}

TEST(ApiKey, MatchesOnlyTheExactText)
{
    auto key = ApiKey::fromText("abcDEF123-secret");
    ASSERT_TRUE(key.ok());
    EXPECT_TRUE(key->matches("abcDEF123-secret"));
    // Near misses: one character short, one too many, another case, a blank at either end, and a
    // last letter swapped for a two-byte character.
    for (const char* other : {"", "abcDEF123-secre", "abcDEF123-secrett", "ABCDEF123-secret", "abcDEF123-secret ",
                              " abcDEF123-secret", "abcDEF123-secre\xC3\xA9"})
        EXPECT_FALSE(key->matches(other)) << other;
}

TEST(ApiKey, RefusesTextThatCannotTravelAsOneLine)
{
    for (const char* text : {"", "two words", "tab\there", "line\nbreak", "caf\xC3\xA9"})
        EXPECT_FALSE(ApiKey::fromText(text).ok()) << text;
}

TEST(ApiKey, IsMadeOnceIntoTheDataFolderForTheOwnerOnly)
{
    TemporaryFolder folder;
    auto first = ApiKey::loadOrCreate(folder.path());
    ASSERT_TRUE(first.ok()) << first.errorText();

    struct stat info {};
    ASSERT_EQ(stat(folder.pathOf("api.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Loosened by hand, it is tightened at the next start.
    ASSERT_EQ(chmod(folder.pathOf("api.key").c_str(), 0644), 0);
    auto second = ApiKey::loadOrCreate(folder.path());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->secretText(), first->secretText());
    EXPECT_TRUE(second->matches(first->secretText()));
    // The earlier result still describes the file before chmod, so the mode has to be fetched
    // again.
    ASSERT_EQ(stat(folder.pathOf("api.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ApiKey, ReadsAnOperatorsKeyFileWithItsLineEnd)
{
    TemporaryFolder folder;
    writeFile(folder.pathOf("mine.key"), "operator-chosen-key\r\n");
    auto key = ApiKey::readFrom(folder.pathOf("mine.key"));
    ASSERT_TRUE(key.ok()) << key.errorText();
    EXPECT_TRUE(key->matches("operator-chosen-key"));
}

TEST(ApiKey, AMissingOrUnusableKeyFileIsAnErrorThatDoesNotShowTheFile)
{
    TemporaryFolder folder;
    EXPECT_FALSE(ApiKey::readFrom(folder.pathOf("absent.key")).ok());

    writeFile(folder.pathOf("bad.key"), "has a secret blank\n");
    auto bad = ApiKey::readFrom(folder.pathOf("bad.key"));
    ASSERT_FALSE(bad.ok());
    // The blanks make the key unusable, and the message must explain that without quoting the
    // text.
    EXPECT_EQ(bad.errorText().find("secret blank"), std::string::npos) << bad.errorText();

    // A folder that holds a broken key is not silently given a new one.
    writeFile(folder.pathOf("api.key"), "\n");
    EXPECT_FALSE(ApiKey::loadOrCreate(folder.path()).ok());
}

} // namespace
