/*
 * Drives a PreferencesStore against real files in a temporary folder, covering typed values, saved
 * deletions, damaged content, failing saves and leftover temporary files. Most tests save in an
 * inner scope and open a second store afterwards, so what that store returns has come from disk
 * and not from memory. Every store opened through the fixture reports to the same list of log
 * lines, which is how a test tells a quiet start from one that met damage. Changes stay in memory
 * until save() is called, so the order of set or delete, save and reopen matters throughout.
 */
#include "platform/prefs/PreferencesStore.h"

#include "platform/files/Files.h"
#include "tests/platform/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <unistd.h>
#include <limits>

namespace platform {
namespace {

class PreferencesStoreTest : public ::testing::Test {
protected:
    // The callback captures this, so a store must not outlive its fixture. The path is read at
    // each call, which lets a test point m_path elsewhere before it opens anything.
    PreferencesStore open()
    {
        return PreferencesStore::open(m_path, [this](const std::string& line) { logLines.push_back(line); });
    }

    // A failed assertion in here returns only from this helper; the calling test carries on with
    // its next line.
    void writeRaw(std::string_view text) { ASSERT_TRUE(writeFileAtomically(m_path, text).ok()); }

    testing::TemporaryFolder temp;
    // Built from temp, so it has to stay declared after it: members are initialised in declaration
    // order.
    std::string m_path = temp / "preferences.json";
    // Grows across all the open() calls of one test; a test that counts lines per round has to
    // clear it first.
    std::vector<std::string> logLines;
};

TEST_F(PreferencesStoreTest, AFreshStoreIsEmptyAndQuiet)
{
    auto store = open();
    EXPECT_FALSE(store.hasKey("viewedonboarding"));
    // The fallback is 1 and not 0, so a getter that returned a plain zero for a missing key would
    // fail here.
    EXPECT_EQ(store.getInt("dv_loadedrecipe", 1), 1);
    EXPECT_EQ(store.getString("_brazz_email"), "");
    EXPECT_TRUE(logLines.empty()) << "a missing file is a first start, not damage";
}

TEST_F(PreferencesStoreTest, EveryKindOfValueSurvivesSaveAndReopen)
{
    // 0.1 has no exact binary form, so a float written with too few digits would come back as a
    // neighbouring value. The exact comparison after the reopen catches that.
    const float tenth = 0.1f;
    {
        auto store = open();
        store.setInt("brazzly_ratedapp", 1);
        // The two ends of int would not both survive a detour through float: 2147483647 would turn
        // into 2147483648.
        store.setInt("lowest", std::numeric_limits<int>::min());
        store.setInt("highest", std::numeric_limits<int>::max());
        store.setFloat("tenth", tenth);
        store.setFloat("negative", -2.5e-7f);
        store.setString("_brazz_email", "cook@example.org");
        // The quotes, line break, tab and backslash all need escaping in JSON, while the accented
        // letters and the tick are multi-byte UTF-8.
        store.setString("note", "Rub with \"salt\",\nrest 10\tmin \\ serve. Crème brûlée ✓");
        store.setString("empty", "");
        store.setString("", "value under an empty key");
        store.setString("Beef Brisket & Slaw", "the key is a recipe name");
        ASSERT_TRUE(store.save().ok());
    }
    auto store = open();
    EXPECT_EQ(store.getInt("brazzly_ratedapp"), 1);
    EXPECT_EQ(store.getInt("lowest"), std::numeric_limits<int>::min());
    EXPECT_EQ(store.getInt("highest"), std::numeric_limits<int>::max());
    EXPECT_EQ(store.getFloat("tenth"), tenth) << "floats come back bit for bit";
    EXPECT_EQ(store.getFloat("negative"), -2.5e-7f);
    EXPECT_EQ(store.getString("_brazz_email"), "cook@example.org");
    EXPECT_EQ(store.getString("note"), "Rub with \"salt\",\nrest 10\tmin \\ serve. Crème brûlée ✓");
    // An empty string is a stored value, not an absence: the key exists and the getter must not
    // use its fallback.
    EXPECT_TRUE(store.hasKey("empty"));
    EXPECT_EQ(store.getString("empty", "fallback"), "");
    EXPECT_EQ(store.getString(""), "value under an empty key");
    EXPECT_EQ(store.getString("Beef Brisket & Slaw"), "the key is a recipe name");
    EXPECT_TRUE(logLines.empty());
}

// JSON has no NaN or infinity; writing them as numbers would make the next
// start throw every preference away as damaged.
TEST_F(PreferencesStoreTest, NonFiniteFloatsDoNotDamageTheFile)
{
    {
        auto store = open();
        store.setFloat("nan", std::numeric_limits<float>::quiet_NaN());
        store.setFloat("up", std::numeric_limits<float>::infinity());
        store.setFloat("down", -std::numeric_limits<float>::infinity());
        store.setInt("kept", 7);
        ASSERT_TRUE(store.save().ok());
    }
    auto store = open();
    // The streamed part runs only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(logLines.empty()) << logLines.front();
    // NaN is unequal to itself, so EXPECT_EQ could not be used here as it is for the infinities.
    EXPECT_TRUE(std::isnan(store.getFloat("nan")));
    EXPECT_EQ(store.getFloat("up"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(store.getFloat("down"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(store.getInt("kept"), 7);
}

TEST_F(PreferencesStoreTest, TextThatIsNotUtf8StillSavesAndKeepsTheRest)
{
    {
        auto store = open();
        // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so this text cannot go into a JSON
        // file unchanged.
        store.setString("broken", std::string("ab\xff\xfe", 4));
        store.setInt("dv_loadedrecipe", 3);
        ASSERT_TRUE(store.save().ok());
    }
    auto store = open();
    EXPECT_TRUE(logLines.empty());
    EXPECT_EQ(store.getInt("dv_loadedrecipe"), 3);
    // Only the ASCII start is checked; how the two bad bytes come back is left open.
    EXPECT_EQ(store.getString("broken").substr(0, 2), "ab");
}

TEST_F(PreferencesStoreTest, AGetterOfAnotherTypeGivesTheFallbackAndASetterReplacesTheType)
{
    auto store = open();
    store.setString("justsignedup", "0");
    // The text "0" is not converted to a number: the result is the fallback -1, not 0.
    EXPECT_EQ(store.getInt("justsignedup", -1), -1);
    EXPECT_EQ(store.getFloat("justsignedup", 2.0f), 2.0f);
    EXPECT_TRUE(store.hasKey("justsignedup")) << "presence does not depend on the type";

    // A key holds one value of one type, so setting an int drops the text and getString falls back
    // below.
    store.setInt("justsignedup", 0);
    EXPECT_EQ(store.getInt("justsignedup", -1), 0);
    EXPECT_EQ(store.getString("justsignedup", "none"), "none");
}

TEST_F(PreferencesStoreTest, DeletionsReachTheFileOnlyWhenSaved)
{
    {
        auto store = open();
        store.setString("_qzvemail", "old@example.org");
        store.setString("_qzvsecret", "old");
        store.setInt("viewedonboarding", 1);
        ASSERT_TRUE(store.save().ok());

        // This block ends without another save, so the deletion is lost together with the store.
        store.deleteKey("_qzvemail");
        store.deleteKey("not there");
        EXPECT_FALSE(store.hasKey("_qzvemail"));
    }
    {
        auto store = open();
        EXPECT_TRUE(store.hasKey("_qzvemail")) << "the deletion was never saved";
        store.deleteKey("_qzvemail");
        store.deleteKey("_qzvsecret");
        ASSERT_TRUE(store.save().ok());
    }
    {
        auto store = open();
        EXPECT_FALSE(store.hasKey("_qzvemail"));
        EXPECT_FALSE(store.hasKey("_qzvsecret"));
        EXPECT_EQ(store.getInt("viewedonboarding"), 1);
        store.deleteAll();
        ASSERT_TRUE(store.save().ok());
    }
    auto store = open();
    EXPECT_FALSE(store.hasKey("viewedonboarding"));
}

TEST_F(PreferencesStoreTest, SaveReplacesTheFileAtomicallyAndMakesItsFolder)
{
    // Neither folder level exists yet, so the first save has to create both; the second then
    // replaces an existing file.
    m_path = temp / "data/brazzly/preferences.json";
    auto store = open();
    store.setInt("brazzly_ratedapp", 1);
    ASSERT_TRUE(store.save().ok());
    store.setInt("brazzly_ratedapp", 0);
    ASSERT_TRUE(store.save().ok());

    auto names = listFolder(temp / "data/brazzly");
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(*names, std::vector<std::string>{"preferences.json"}) << "no temporary file left behind";
    // The fallback -1 separates a lost key from the 0 written by the second save.
    EXPECT_EQ(open().getInt("brazzly_ratedapp", -1), 0);
}

TEST_F(PreferencesStoreTest, ASaveThatCannotWriteReportsAnError)
{
    // Turns the preferences path itself into a folder with something inside, so no file can be put
    // in its place. Unlike removed permissions, this also stops a user with full rights.
    ASSERT_TRUE(createFolders(m_path + "/in-the-way").ok());
    auto store = open();
    store.setInt("x", 1);
    auto status = store.save();
    ASSERT_FALSE(status.ok());
    EXPECT_FALSE(status.errorText().empty());
}

// The content is a std::string because one case contains a zero byte, which would end a C string
// early.
struct DamageCase {
    const char* what;
    std::string content;
};

// Each value is an object with one member whose name gives the type. The same text serves as the
// good file and, cut in half, as a damaged one.
std::string validFile()
{
    return R"({"brazzly-preferences": 1, "values": {"brazzly_ratedapp": {"int": 1},)"
           R"( "_brazz_email": {"text": "cook@example.org"}}})";
}

TEST_F(PreferencesStoreTest, ADamagedFileIsSetAsideAndTheStoreStartsEmpty)
{
    // The cases move from unreadable text through a wrong outer object to wrong single entries.
    // The length 11 keeps the zero byte inside the garbage. 4294967296 is 2^32, which a plain cast
    // to a 32-bit int would turn into 0 instead of rejecting.
    const DamageCase cases[] = {
        {"cut in half", validFile().substr(0, validFile().size() / 2)},
        {"empty", ""},
        {"binary garbage", std::string("\x89PNG\r\n\x1a\n\x00\x01\xff", 11)},
        {"not an object", "[1, 2, 3]"},
        {"no version", R"({"values": {}})"},
        {"a later version", R"({"brazzly-preferences": 2, "values": {}})"},
        {"values not an object", R"({"brazzly-preferences": 1, "values": []})"},
        {"int holding text", R"({"brazzly-preferences": 1, "values": {"a": {"int": "1"}}})"},
        {"int with a fraction", R"({"brazzly-preferences": 1, "values": {"a": {"int": 1.5}}})"},
        {"int out of range", R"({"brazzly-preferences": 1, "values": {"a": {"int": 4294967296}}})"},
        {"text holding a number", R"({"brazzly-preferences": 1, "values": {"a": {"text": 3}}})"},
        {"float holding text", R"({"brazzly-preferences": 1, "values": {"a": {"float": "fast"}}})"},
        {"unknown type", R"({"brazzly-preferences": 1, "values": {"a": {"bool": true}}})"},
        {"two values for a key", R"({"brazzly-preferences": 1, "values": {"a": {"int": 1, "text": "x"}}})"},
        {"bare value", R"({"brazzly-preferences": 1, "values": {"a": 1}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Log lines and the set-aside file of the previous case would satisfy this round's checks,
        // so both go first. In the first round there is no such file, and deleteFile has to report
        // success for that too.
        logLines.clear();
        ASSERT_TRUE(deleteFile(m_path + ".damaged").ok());
        writeRaw(c.content);

        auto store = open();

        EXPECT_FALSE(store.hasKey("brazzly_ratedapp"));
        EXPECT_FALSE(store.hasKey("a"));
        EXPECT_FALSE(fileExists(m_path)) << "the damaged file is moved away";
        auto kept = readFileText(m_path + ".damaged");
        ASSERT_TRUE(kept.ok());
        EXPECT_EQ(*kept, c.content) << "the damaged content is kept as it was";
        // An assertion rather than an expectation, because the next lines index the first entry.
        ASSERT_EQ(logLines.size(), 1u);
        EXPECT_NE(logLines[0].find("damaged"), std::string::npos) << logLines[0];
        EXPECT_NE(logLines[0].find(m_path), std::string::npos) << logLines[0];

        // The store works normally from then on.
        store.setInt("brazzly_ratedapp", 1);
        ASSERT_TRUE(store.save().ok());
        EXPECT_EQ(open().getInt("brazzly_ratedapp"), 1);
        // Still one line: reopening the newly saved file must not report damage again.
        EXPECT_EQ(logLines.size(), 1u);
        ASSERT_TRUE(deleteFile(m_path).ok());
    }
}

TEST_F(PreferencesStoreTest, TheValidFileFormatLoads)
{
    // Shows that the text the damaged cases are modelled on is itself accepted; otherwise they
    // could be rejected for an unrelated reason.
    writeRaw(validFile());
    auto store = open();
    EXPECT_EQ(store.getInt("brazzly_ratedapp"), 1);
    EXPECT_EQ(store.getString("_brazz_email"), "cook@example.org");
    EXPECT_TRUE(logLines.empty());
}

// A save killed mid-write leaves its temporary file behind; the next
// opening clears those of writers that are gone and keeps a live one's.
TEST_F(PreferencesStoreTest, OpeningClearsTheTemporaryFilesOfSavesThatDied)
{
    // Counts down to a process id nobody uses. Signal 0 sends nothing and only asks whether the
    // process exists: a result of 0 or an error such as EPERM means it does, and only ESRCH means
    // it does not.
    pid_t gone = 4194300;
    while (::kill(gone, 0) == 0 || errno != ESRCH)
        --gone;
    const std::string folder = parentFolder(m_path);
    // The three names differ in the two parts that decide: the file they belong to and the process
    // id of the writer.
    const std::string stray = joinPath(folder, ".preferences.json.tmp-" + std::to_string(gone) + "-3");
    const std::string live = joinPath(folder, ".preferences.json.tmp-" + std::to_string(::getpid()) + "-9");
    const std::string other = joinPath(folder, ".other.json.tmp-" + std::to_string(gone) + "-1");
    for (const std::string& path : {stray, live, other})
        ASSERT_TRUE(writeFileAtomically(path, "{").ok());

    // The returned store is dropped at once; opening alone has to do the clearing.
    open();
    EXPECT_FALSE(fileExists(stray));
    EXPECT_TRUE(fileExists(live)) << "a save still running";
    EXPECT_TRUE(fileExists(other)) << "another file's";
}

} // namespace
} // namespace platform
