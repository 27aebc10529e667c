/*
 * Checks a store that keeps each secret in a file of its own, named after the secret, inside one
 * folder. The fixture points the store at a "secure" subfolder of a temporary folder and does not
 * create it. That lets a test make the folder with loose permissions, put a plain file in its
 * place, or check that reading leaves it unmade. Results are judged both through the store's own
 * calls and by looking at the files on disk.
 */
#include "platform/secure/SecureCredentialStore.h"

#include "platform/files/Files.h"
#include "tests/platform/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace platform {
namespace {

// The mask drops the file type and keeps the permission, set-id and sticky bits, so a regular
// file's 0100600 becomes 0600. If stat fails the test is marked failed and the zeroed struct gives
// mode 0.
mode_t modeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class SecureCredentialStoreTest : public ::testing::Test {
protected:
    // Declared before the store, whose path is built from it, and so also destroyed after it.
    testing::TemporaryFolder temp;
    SecureCredentialStore store{temp / "secure"};
};

TEST_F(SecureCredentialStoreTest, KeepsEachSecretByNameUntilRemoved)
{
    // The length is given because the text holds a NUL: 11 bytes up to the last blank plus 3 for
    // the UTF-8 check mark make 14. Without it the string would stop after the "w".
    const std::string awkward("pa ss\nw\0rd \xe2\x9c\x93", 14);
    ASSERT_TRUE(store.set("_brazz_secret", "first").ok());
    ASSERT_TRUE(store.set("_brazz_secret", awkward).ok());
    ASSERT_TRUE(store.set("other-name.v2", "second").ok());

    auto secret = store.get("_brazz_secret");
    ASSERT_TRUE(secret.ok()) << secret.errorText();
    ASSERT_TRUE(secret->has_value());
    // The first star opens the Result, the second the optional inside it. A missing secret is a
    // successful Result with an empty optional.
    EXPECT_EQ(**secret, awkward) << "the newest value, byte for byte";
    EXPECT_EQ(*store.get("other-name.v2").value(), "second");

    ASSERT_TRUE(store.remove("_brazz_secret").ok());
    auto gone = store.get("_brazz_secret");
    ASSERT_TRUE(gone.ok());
    EXPECT_FALSE(gone->has_value());
    EXPECT_TRUE(store.remove("_brazz_secret").ok()) << "removing nothing succeeds";
    EXPECT_TRUE(store.get("other-name.v2")->has_value()) << "other names are untouched";
}

TEST_F(SecureCredentialStoreTest, ANameNeverSetGivesNoValueAndCreatesNothing)
{
    auto secret = store.get("_brazz_secret");
    ASSERT_TRUE(secret.ok());
    EXPECT_FALSE(secret->has_value());
    EXPECT_FALSE(folderExists(store.folder()));
}

TEST_F(SecureCredentialStoreTest, FilesAreOwnerOnlyInAnOwnerOnlyFolderWhateverTheUmask)
{
    // With a umask of 0 the system takes no permission bits away, so the tight modes expected
    // below can only come from the store itself.
    mode_t old = ::umask(0);
    ASSERT_TRUE(createFolders(store.folder()).ok()); // made loosely beforehand
    ASSERT_EQ(::chmod(store.folder().c_str(), 0777), 0);
    auto status = store.set("_brazz_secret", "grill-master-2024");
    ::umask(old);
    ASSERT_TRUE(status.ok()) << status.errorText();

    EXPECT_EQ(modeOf(store.folder()), 0700u);
    EXPECT_EQ(modeOf(store.folder() + "/_brazz_secret"), 0600u);
    auto names = listFolder(store.folder());
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(*names, std::vector<std::string>{"_brazz_secret"}) << "one file per secret, nothing else";
}

TEST_F(SecureCredentialStoreTest, RefusesNamesThatCouldLeaveTheFolder)
{
    // Covers path parts, a leading dot, control characters, a NUL inside the name (hence the
    // explicit length of 8), non-ASCII bytes and excess length: 129 characters are refused, 128
    // are accepted below.
    const std::string refused[] = {
        "", ".", "..", "../escape", "a/b", "/etc/passwd", ".hidden", "tab\tname", "new\nline",
        std::string("nul\0name", 8), "caf\xc3\xa9", std::string(129, 'a'),
    };
    // Made in advance because the refused calls are not expected to create it, and the listing
    // below needs it to exist.
    ASSERT_TRUE(createFolders(store.folder()).ok());
    for (const auto& name : refused) {
        SCOPED_TRACE("name \"" + name + "\"");
        EXPECT_FALSE(SecureCredentialStore::isValidName(name));
        EXPECT_FALSE(store.set(name, "secret").ok());
        EXPECT_FALSE(store.get(name).ok());
        EXPECT_FALSE(store.remove(name).ok());
    }
    auto inside = listFolder(store.folder());
    ASSERT_TRUE(inside.ok());
    EXPECT_TRUE(inside->empty());
    auto beside = listFolder(temp.path());
    ASSERT_TRUE(beside.ok());
    EXPECT_EQ(*beside, std::vector<std::string>{"secure"}) << "nothing was written next to the folder";

    const std::string accepted[] = {"_brazz_secret", "a", "A-b_c.9", std::string(128, 'z')};
    for (const auto& name : accepted)
        EXPECT_TRUE(SecureCredentialStore::isValidName(name)) << name;
}

TEST_F(SecureCredentialStoreTest, ErrorsNeverCarryTheSecret)
{
    // A file where the folder should be makes every write fail.
    ASSERT_TRUE(writeFileAtomically(store.folder(), std::string_view("in the way")).ok());
    const std::string secret = "hunter2-smoked-ribs";

    auto status = store.set("_brazz_secret", secret);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.errorText().find(secret), std::string::npos) << status.errorText();
    // A second way to fail: the name is refused, where the call above had a good name but nowhere
    // to write.
    auto refused = store.set("../x", secret);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.errorText().find(secret), std::string::npos) << refused.errorText();
}

} // namespace
} // namespace platform
