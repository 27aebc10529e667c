/*
 * Checks how settings text, a key file and command-line flags turn into one Settings value, and
 * which input is refused. The file-based tests write small files into a fresh temporary folder and
 * pass their paths to settingsFromCommandLine, which loads the named file, resolves relative paths
 * against its folder and lets flags win. Tests about single lines call readSettingsText directly,
 * with the base folder as its last argument. Failures come back as a status or result with an
 * error text, so the tests look for parts of that text.
 */
#include "config/Settings.h"

#include "platform/files/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using brazzly::Settings;

// Gives each test its own folder, so key and settings files of one test can't be picked up by
// another.
class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/brazzly-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Returns the full path for use as a flag value. The check inside is EXPECT because ASSERT
    // does a plain return, which doesn't compile in a function that returns a string.
    std::string write(const std::string& name, const std::string& text)
    {
        auto path = platform::joinPath(folder, name);
        EXPECT_TRUE(platform::writeFileAtomically(path, text).ok());
        return path;
    }

    std::string folder;
};

TEST_F(SettingsFiles, FileGivesEveryKeyAndTheKeyFileIsReadRelativeToIt)
{
    // The blanks before the key and the newline after it must not become part of the key; the test
    // expects the bare text.
    write("server.key", "  0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNO\n");
    // The odd spots are deliberate input: a comment, an empty line, three trailing slashes,
    // mixed-case addresses and an empty entry between two commas.
    auto path = write("app.settings",
                      "# comment line\n"
                      "\n"
                      "base_url = http://127.0.0.1:9000/api///\n"
                      "api_key_file = server.key\n"
                      "data_dir = data\n"
                      "database_file = user.db\n"
                      "contact_email = hello@example.org\n"
                      "push_test_accounts = A@Example.org,  b@example.org ,,c@example.org\n"
                      "test_link = yes\n"
                      "usage_reports_at_once = 2\n"
                      "screen_width = 1536\n"
                      "screen_height = 2048\n"
                      "service_check_retry_seconds = 3\n"
                      "service_check_longest_retry_seconds = 90\n"
                      "picture_timeout_seconds = 12.5\n"
                      "text_display_limit = 500\n"
                      "picture_release_margin = 900\n"
                      "request_timeout_seconds = 12\n");
    auto loaded = brazzly::settingsFromCommandLine({"--settings", path});
    ASSERT_TRUE(loaded.ok()) << loaded.errorText();
    const Settings& s = loaded->settings;
    EXPECT_EQ(s.baseUrl, "http://127.0.0.1:9000/api");
    EXPECT_EQ(s.apiKey, "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNO");
    EXPECT_EQ(s.apiKeyFile, folder + "/server.key");
    EXPECT_EQ(s.dataDir, folder + "/data");
    // Unlike data_dir and api_key_file, the database name is not joined to the settings folder; it
    // stays a plain name.
    EXPECT_EQ(s.databaseFile, "user.db");
    EXPECT_EQ(s.contactEmail, "hello@example.org");
    EXPECT_EQ(s.pushTestAccounts, (std::vector<std::string>{"a@example.org", "b@example.org", "c@example.org"}));
    EXPECT_TRUE(s.testLink);
    EXPECT_EQ(s.usageReportsAtOnce, 2);
    EXPECT_EQ(s.screenWidth, 1536);
    EXPECT_EQ(s.screenHeight, 2048);
    EXPECT_EQ(s.serviceCheckRetrySeconds, 3);
    EXPECT_EQ(s.serviceCheckLongestRetrySeconds, 90);
    EXPECT_DOUBLE_EQ(s.pictureTimeoutSeconds, 12.5);
    EXPECT_EQ(s.textDisplayLimit, 500);
    EXPECT_EQ(s.pictureReleaseMargin, 900);
    EXPECT_EQ(s.requestTimeoutSeconds, 12);
    EXPECT_TRUE(s.unknownKeys.empty());
}

TEST_F(SettingsFiles, FlagsOverrideTheFileWhateverTheirOrder)
{
    write("one.key", "first-key\n");
    write("two.key", "second-key\n");
    auto path = write("app.settings", "base_url = http://127.0.0.1:1/api\napi_key_file = one.key\n");
    // --settings comes after the flags that must beat it, so applying arguments strictly from left
    // to right would fail here. Both "--name=value" and "--name value" are covered, and --set
    // takes a whole "key = value" line.
    auto loaded = brazzly::settingsFromCommandLine(
        {"--base-url=http://127.0.0.1:2/other", "--api-key-file", folder + "/two.key", "--settings", path,
         "--set", "store_page = http://127.0.0.1:2/shop", "--headless", "--link", "x://y?id=3"});
    ASSERT_TRUE(loaded.ok()) << loaded.errorText();
    EXPECT_EQ(loaded->settings.baseUrl, "http://127.0.0.1:2/other");
    EXPECT_EQ(loaded->settings.apiKey, "second-key");
    EXPECT_EQ(loaded->settings.storePage, "http://127.0.0.1:2/shop");
    // Flags of the shell come back untouched and in order.
    EXPECT_EQ(loaded->otherArguments, (std::vector<std::string>{"--headless", "--link", "x://y?id=3"}));
}

TEST_F(SettingsFiles, UnknownKeysAreNotedNotFatal)
{
    Settings settings;
    ASSERT_TRUE(brazzly::readSettingsText(settings, "future_key = 1\nbase_url = http://127.0.0.1:5\n", "").ok());
    EXPECT_EQ(settings.unknownKeys, std::vector<std::string>{"future_key"});
    EXPECT_EQ(settings.baseUrl, "http://127.0.0.1:5");
}

TEST_F(SettingsFiles, BadInputIsRefusedWithAReason)
{
    struct Case {
        const char* text;
        const char* reasonPart;
    };
    // Each text breaks one rule, and reasonPart is a fragment its error must contain. In "a\x01b"
    // the hex escape also takes the b, giving the single control byte 0x1B. Zero is refused for
    // timeouts and the display limit, and a key written directly in the settings is refused in
    // favour of a key file.
    const Case cases[] = {
        {"base_url http://127.0.0.1\n", "no \"=\""},
        {" = value\n", "no key"},
        {"base_url = ftp://127.0.0.1/api\n", "http://"},
        {"push_service_url = http://127.0.0.1/push /\n", "blank or control"},
        {"account_service_url = http://127.0.0.1/a\x01b\n", "blank or control"},
        {"request_timeout_seconds = 0\n", "whole number"},
        {"database_file = ../elsewhere.db\n", "plain file name"},
        {"database_file = ..\n", "plain file name"},
        {"database_file = .\n", "plain file name"},
        {"database_file = sub/user.db\n", "plain file name"},
        {"screen_width = wide\n", "whole number"},
        {"screen_height = -3\n", "whole number"},
        {"test_link = maybe\n", "true or false"},
        {"picture_timeout_seconds = 0\n", "positive number of seconds"},
        {"picture_timeout_seconds = soon\n", "positive number of seconds"},
        {"text_display_limit = 0\n", "whole number"},
        {"api_key = 0123456789\n", "key file"},
    };
    for (const auto& c : cases) {
        Settings settings;
        auto status = brazzly::readSettingsText(settings, c.text, "");
        ASSERT_FALSE(status.ok()) << c.text;
        EXPECT_NE(status.errorText().find(c.reasonPart), std::string::npos) << c.text << " -> " << status.errorText();
    }
}

TEST_F(SettingsFiles, KeyFileProblemsFailWithoutQuotingTheFile)
{
    write("blank.key", " \n\n");
    // The explicit length is exact: 3 letters, the control byte and the 10 letters of "secretpart"
    // make 14. The s is no hex digit, so the escape ends before it.
    write("binary.key", std::string("abc\x01secretpart", 14));
    for (const char* name : {"missing.key", "blank.key", "binary.key"}) {
        auto loaded = brazzly::settingsFromCommandLine({"--api-key-file", folder + "/" + name});
        ASSERT_FALSE(loaded.ok()) << name;
        // Error texts may end up in logs, so the readable part of a rejected key must not appear
        // in them.
        EXPECT_EQ(loaded.errorText().find("secretpart"), std::string::npos);
    }
}

TEST_F(SettingsFiles, MissingSettingsFileAndDanglingFlagFail)
{
    EXPECT_FALSE(brazzly::settingsFromCommandLine({"--settings", folder + "/none.settings"}).ok());
    // A flag that needs a value but is the last argument is an error, not an empty value.
    EXPECT_FALSE(brazzly::settingsFromCommandLine({"--data-dir"}).ok());
    EXPECT_FALSE(brazzly::settingsFromCommandLine({"--set", "no-equals"}).ok());
}

TEST(SettingsDefaults, NothingPointsAtAServerUntilConfigured)
{
    // No arguments at all is a valid start: loading succeeds with an empty address and key.
    auto loaded = brazzly::settingsFromCommandLine({});
    ASSERT_TRUE(loaded.ok());
    EXPECT_TRUE(loaded->settings.baseUrl.empty());
    EXPECT_TRUE(loaded->settings.apiKey.empty());
    EXPECT_EQ(loaded->settings.databaseFile, "brazzly.db");
}

TEST(SettingsExample, TheShippedExampleReads)
{
    Settings settings;
    auto text = platform::readFileText(std::string(BRAZZLY_SOURCE_DIR) + "/config/brazzly.settings.example");
    ASSERT_TRUE(text.ok());
    // The made-up base folder shows that reading the text only builds the key file's path; the key
    // file isn't opened at this step.
    ASSERT_TRUE(brazzly::readSettingsText(settings, *text, "/somewhere").ok());
    // Fails when the example holds a key that the reader doesn't know, for instance after a key is
    // renamed in only one of the two.
    EXPECT_TRUE(settings.unknownKeys.empty());
    EXPECT_EQ(settings.apiKeyFile, "/somewhere/brazzly.key");
    EXPECT_FALSE(settings.baseUrl.empty());
}

} // namespace
