// The real thing end to end: brazzly-server on a free loopback port with a
// fresh data folder, and the brazzly executable following a tour headless
// against it.

#include "ChildProcess.h"

#include "platform/base/PlainText.h"
#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"
#include "shell/TourParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brazzly::e2e {
namespace {

using namespace std::chrono_literals;

// The build passes both directories in as macros, so the tests run the programs of their own build
// tree and the tours of the source tree.
const std::string serverProgram = std::string(BRAZZLY_BINARY_DIR) + "/server/brazzly-server";
const std::string appProgram = std::string(BRAZZLY_BINARY_DIR) + "/shell/brazzly";
const std::string defaultTour = std::string(BRAZZLY_SOURCE_DIR) + "/shell/tours/default.tour";
const std::string pushTour = std::string(BRAZZLY_SOURCE_DIR) + "/shell/tours/push.tour";

// A temporary folder that lives as long as the object and is removed with everything in it. The
// slash operator gives the path of a name inside it.
class Folder {
public:
    Folder()
    {
        // mkdtemp replaces the six X's in place, so it needs a writable string, which then holds
        // the real path. It creates the folder with access for the owner alone.
        std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-e2e-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~Folder()
    {
        // The overload with an error code does not throw on a file it can't remove, which matters
        // in a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// An unreadable file gives an empty text, so checks that depend on the content must also check
// that there is some.
std::string textOf(const std::string& path)
{
    auto text = platform::readFileText(path);
    return text.ok() ? *text : "";
}

// The last lines of a long text, for failure messages.
std::string tail(const std::string& text, std::size_t lines = 40)
{
    // Steps back over one newline more than the lines wanted, because the text normally ends in
    // one. With lines = 1, "a\nb\nc\n" stops at the newline after "b" and gives "c\n". A text with
    // fewer lines is returned whole.
    std::size_t at = text.size();
    for (std::size_t n = 0; n <= lines; ++n) {
        if (at == 0)
            return text;
        at = text.rfind('\n', at - 1);
        if (at == std::string::npos)
            return text;
    }
    return text.substr(at + 1);
}

// Gives each test its own server and data folder. SetUp starts the server and learns its address,
// runTour() runs the app against it and collects what it left behind, and TearDown checks that the
// server still ends in good order.
class HeadlessTour : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::fileExists(serverProgram)) << serverProgram;
        ASSERT_TRUE(platform::fileExists(appProgram)) << appProgram;
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The first
        // line the server prints is how the test learns which one it got.
        server = std::make_unique<ChildProcess>(
            serverProgram,
            std::vector<std::string>{"--host", "127.0.0.1", "--port", "0", "--data", folder / "server",
                                     // The tour signs up through the mail outbox.
                                     "--development"},
            folder / "server.log");
        ASSERT_TRUE(server->started());
        auto line = server->readLine(30s);
        ASSERT_TRUE(line.has_value()) << "the server printed no address: " << textOf(folder / "server.log");
        baseUrl = *line;
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        ASSERT_EQ(baseUrl.rfind("http://127.0.0.1:", 0), 0u) << baseUrl;
        ASSERT_GT(baseUrl.size(), 4u);
        ASSERT_EQ(baseUrl.substr(baseUrl.size() - 4), "/api") << baseUrl;
        // Drops the four characters of "/api" checked above and puts "/auth" on the same host and
        // port.
        accountServiceUrl = baseUrl.substr(0, baseUrl.size() - 4) + "/auth";
    }

    void TearDown() override
    {
        // The pointer is null if SetUp failed before starting the server. Comparing with 0 also
        // catches a server that ignores SIGTERM and is killed, and one that dies of the signal
        // with 143.
        if (server) {
            EXPECT_EQ(server->stop(10s), 0) << "the server did not stop cleanly";
        }
    }

    // What one run of the app left. The exit code is empty if the app had to be killed for running
    // too long.
    struct Run {
        std::optional<int> exitCode;
        std::string output;
        std::string errors;
    };

    // Runs the app on one tour and returns when it has ended. An empty `server` means the
    // fixture's own address; the parameter hides the member of the same name in here. The `extra`
    // arguments go after the standard ones.
    Run runTour(const std::string& tourFile, std::vector<std::string> extra = {}, std::string server = "")
    {
        std::vector<std::string> arguments{"--headless",
                                           "--tour",
                                           tourFile,
                                           "--shots",
                                           folder / "shots",
                                           "--base-url",
                                           server.empty() ? baseUrl : server,
                                           "--api-key-file",
                                           folder / "server/api.key",
                                           "--data-dir",
                                           folder / "app",
                                           "--set",
                                           "account_service_url=" + accountServiceUrl,
                                           // The tour opens the terms in the in-app browser.
                                           "--set",
                                           "terms_page=" + baseUrl.substr(0, baseUrl.size() - 4) +
                                               "/brazz_app/docs/TermsAndConditions_BZY.html"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ChildProcess app(appProgram, arguments, folder / "app.log");
        Run run;
        // The output is drained before waiting: a pipe holds a limited amount, and an app blocked
        // on writing to a full one would never exit.
        run.output = app.readAll(50s);
        run.exitCode = app.wait(5s);
        // Read after the process has ended, so the log is complete. The next run in the same test
        // would truncate it.
        run.errors = textOf(folder / "app.log");
        return run;
    }

    std::string writeTour(const std::string& text)
    {
        std::string path = folder / "test.tour";
        // The temporary stream is closed at the end of the statement, so the tour is on disk
        // before the app opens it.
        std::ofstream(path) << text;
        return path;
    }

    // Declared before the server so that it is destroyed after it: the process is gone before its
    // data folder is removed.
    Folder folder;
    std::unique_ptr<ChildProcess> server;
    std::string baseUrl;
    std::string accountServiceUrl;
};

// The texts the tour types into the password field: those typed right after
// tapping it.
std::vector<std::string> typedPasswords(const std::vector<shell::TourStep>& steps)
{
    // Starts at the second step because each one is judged by the step before it. Any step between
    // the tap and the typing would hide that password from this list.
    std::vector<std::string> passwords;
    for (std::size_t i = 1; i < steps.size(); ++i)
        if (steps[i].action == shell::TourAction::Type && steps[i - 1].action == shell::TourAction::TapText
            && steps[i - 1].text == "Password")
            passwords.push_back(steps[i].text);
    return passwords;
}

// A file the programs wrote, with its mode and bytes.
struct WrittenFile {
    std::string name; // relative to the test's folder
    std::filesystem::perms mode;
    std::string bytes;
};

// Walks the tree below `root` and loads its regular files. Names are relative, such as
// "server/api.key", so the test can look them up without knowing the temporary path.
std::vector<WrittenFile> filesUnder(const std::string& root)
{
    std::vector<WrittenFile> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        auto bytes = platform::readFileBytes(entry.path().string());
        files.push_back({std::filesystem::relative(entry.path(), root).string(), entry.status().permissions(),
                         bytes.ok() ? std::string(bytes->begin(), bytes->end()) : std::string()});
    }
    return files;
}

// True for any permission of group or others, not just reading: 0640 and 0601 both count as open,
// 0600 does not.
bool groupOrOthersMayRead(std::filesystem::perms mode)
{
    using std::filesystem::perms;
    return (mode & (perms::group_all | perms::others_all)) != perms::none;
}

// Runs of 43 URL-safe base64 characters standing alone: the shape of every
// token and mailed code the account service makes.
std::vector<std::string> tokenShapedRuns(const std::string& text)
{
    // This regex syntax has no lookbehind, so the character before the run is matched as group 1
    // and the run itself is group 2. The lookahead leaves the following separator for the next
    // match. A longer run, such as 64 hex digits, does not match at all.
    static const std::regex token("(^|[^A-Za-z0-9_-])([A-Za-z0-9_-]{43})(?![A-Za-z0-9_-])");
    std::vector<std::string> runs;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), token); match != std::sregex_iterator(); ++match)
        runs.push_back((*match)[2].str());
    return runs;
}

// Runs the shipped tour once and checks three things on the result: that it passed, that no secret
// leaked into what either program wrote, and that its screenshots exist at the right size.
TEST_F(HeadlessTour, DefaultTourPassesAndWritesEveryScreenshot)
{
    // The expected screenshots and passwords are taken from the tour itself, so editing the tour
    // does not leave this test checking an old list.
    auto steps = shell::TourParser::parseFile(defaultTour);
    ASSERT_TRUE(steps.ok()) << steps.errorText();
    std::vector<std::string> shots;
    for (const shell::TourStep& step : *steps)
        if (step.action == shell::TourAction::Screenshot)
            shots.push_back(step.text);
    ASSERT_GE(shots.size(), 3u) << "the README shows three of the default tour's screenshots";

    Run run = runTour(defaultTour);
    ASSERT_EQ(run.exitCode, 0) << tail(run.output) << "\n--- errors ---\n" << tail(run.errors);
    EXPECT_NE(run.output.find("tour passed"), std::string::npos) << tail(run.output);
    EXPECT_NE(run.output.find("followed the newest \"verify\" link"), std::string::npos) << tail(run.output);

    // It signs up; what it types as the password shows nowhere.
    std::vector<std::string> passwords = typedPasswords(*steps);
    // Without a password the loop below would pass without checking anything.
    ASSERT_FALSE(passwords.empty()) << "the default tour signs up";
    EXPECT_NE(run.output.find("type ******"), std::string::npos);
    std::string serverLog = textOf(folder / "server.log");
    for (const std::string& password : passwords) {
        ASSERT_GE(password.size(), 6u);
        EXPECT_EQ(run.output.find(password), std::string::npos) << "the password is in the tour's output";
        EXPECT_EQ(run.errors.find(password), std::string::npos) << "the password is in the app's log";
        EXPECT_EQ(serverLog.find(password), std::string::npos) << "the password is in the server's log";
    }

    // Every file both programs wrote, and what they printed, holds no
    // secret but where one is kept on purpose, and those places are the
    // owner's alone. The tokens are read from where the app keeps them.
    const std::string refreshToken = textOf(folder / "app/secure/account_session");
    // The length shows that the file really held a token. A missing file would give an empty text.
    ASSERT_EQ(refreshToken.size(), 43u) << "the app keeps its session's refresh token";
    const std::string pushDevice = textOf(folder / "app/secure/push_device");
    std::map<std::string, std::string> secrets{{"the API key", platform::trimBlanks(textOf(folder / "server/api.key"))},
                                               {"the push sender key",
                                                platform::trimBlanks(textOf(folder / "server/push-sender.key"))},
                                               {"the refresh token", refreshToken}};
    for (std::size_t i = 0; i < passwords.size(); ++i)
        secrets["typed password " + std::to_string(i + 1)] = passwords[i];
    // The app may have no push token after this tour, and then there is nothing to search for.
    if (!pushDevice.empty())
        secrets["the push device token"] = pushDevice;
    // Maps a file to the one secret it may hold. Any other secret in the same file still fails,
    // for example the refresh token in "server/api.key".
    const std::map<std::string, std::string> keptOnPurpose{{"server/api.key", "the API key"},
                                                           {"server/push-sender.key", "the push sender key"},
                                                           {"app/secure/account_session", "the refresh token"},
                                                           {"app/secure/push_device", "the push device token"}};
    std::vector<WrittenFile> written = filesUnder(folder / "");
    // The output joins the list as if it were a file. Its leading "(" marks it as text further
    // down.
    written.push_back({"(the tour's output)", std::filesystem::perms::none, run.output});
    // Counted to prove that the scan reached the databases. The server is still running here, so
    // "-wal" files can hold rows not yet moved into the main file.
    std::size_t databases = 0;
    for (const WrittenFile& file : written) {
        databases += file.name.ends_with(".sqlite") || file.name.ends_with(".db") || file.name.ends_with("-wal");
        for (const auto& [what, secret] : secrets) {
            // An empty secret would be found in every file, and a very short one could turn up by
            // chance.
            ASSERT_GE(secret.size(), 6u) << what;
            auto kept = keptOnPurpose.find(file.name);
            const bool allowed = kept != keptOnPurpose.end() && kept->second == what;
            EXPECT_TRUE(allowed || file.bytes.find(secret) == std::string::npos) << what << " is in " << file.name;
        }
        // Tokens nobody keeps (the ID token) show only by their shape.
        const bool text = file.name.ends_with(".log") || file.name.ends_with(".json") || file.name.front() == '(';
        // Binary files are left out, as 43 such characters in a row can occur there by accident.
        // The file that keeps the refresh token has none of these endings, so it is not reported.
        if (text) {
            EXPECT_EQ(tokenShapedRuns(file.bytes), std::vector<std::string>{}) << "a token is in " << file.name;
        }

        // The prefix also takes in the files SQLite puts beside the database, such as
        // "accounts.sqlite-wal", which hold the same data.
        const bool secretFile = keptOnPurpose.contains(file.name) || file.name.starts_with("server/accounts.sqlite") ||
                                file.name.starts_with("server/outbox/") || file.name.starts_with("app/secure/");
        if (secretFile) {
            EXPECT_FALSE(groupOrOthersMayRead(file.mode)) << file.name << " is open to others";
        }
    }
    EXPECT_GE(databases, 3u) << "the scan saw no databases: the folders have moved";
    // The folders are checked as well, since the list above has regular files only.
    for (const char* secretFolder : {"server", "server/outbox", "app/secure"})
        EXPECT_FALSE(groupOrOthersMayRead(std::filesystem::status(folder / secretFolder).permissions()))
            << secretFolder << " is open to others";

    for (const std::string& shot : shots) {
        std::string path = folder / ("shots/" + shot + ".png");
        auto bytes = platform::readFileBytes(path);
        // Decoding proves that the file is a whole picture, not merely that something was written.
        ASSERT_TRUE(bytes.ok()) << path << " was not written";
        auto picture = platform::PictureCodec::decode(*bytes);
        ASSERT_TRUE(picture.ok()) << path << ": " << picture.errorText();
        // The screen size of a run without "--screen".
        EXPECT_EQ(picture->width, 1080) << path;
        EXPECT_EQ(picture->height, 2400) << path;
    }
}

// Push messaging over the real push service: the permission flow, then two
// messages sent with the API key, the first opening its recipe at once.
TEST_F(HeadlessTour, PushTourReceivesMessagesThroughThePushService)
{
    const std::string origin = baseUrl.substr(0, baseUrl.size() - 4);
    // The push service runs on the same server under "/push". The app is given the sender key's
    // file rather than the key, so the key does not appear in its arguments.
    Run run = runTour(pushTour, {"--set", "push_service_url=" + origin + "/push", "--push-sender-key-file",
                                 folder / "server/push-sender.key"});
    ASSERT_EQ(run.exitCode, 0) << tail(run.output) << "\n--- errors ---\n" << tail(run.errors);
    EXPECT_NE(run.output.find("sent a push message to BZY_ANDROID"), std::string::npos) << tail(run.output);

    auto key = platform::readFileBytes(folder / "server/api.key");
    ASSERT_TRUE(key.ok());
    std::string keyText(key->begin(), key->end());
    // A line break at the end of the file is not part of the key. If it stayed, the searches below
    // would miss a key printed in the middle of a line.
    while (!keyText.empty() && (keyText.back() == '\n' || keyText.back() == '\r'))
        keyText.pop_back();
    // An empty key would be found at position 0 of any text and fail the checks for the wrong
    // reason.
    ASSERT_FALSE(keyText.empty());
    EXPECT_EQ(run.output.find(keyText), std::string::npos) << "the API key is in the tour's output";
    EXPECT_EQ(run.errors.find(keyText), std::string::npos) << "the API key is in the app's log";
    EXPECT_EQ(textOf(folder / "server.log").find(keyText), std::string::npos) << "the API key is in the server's log";
}

TEST_F(HeadlessTour, FailedExpectationExitsWithOneAndSaysWhatWasOnScreen)
{
    Run run = runTour(writeTour("wait 2 frames\n# nothing of the kind is on any screen\nexpect \"Zebra Burger\"\n"));
    EXPECT_EQ(run.exitCode, 1) << tail(run.output) << tail(run.errors);
    EXPECT_NE(run.errors.find("tour line 3 (expect \"Zebra Burger\")"), std::string::npos) << tail(run.errors);
    EXPECT_NE(run.errors.find("On screen:"), std::string::npos) << tail(run.errors);
}

TEST_F(HeadlessTour, UnreadableTourStopsBeforeTheAppStartsWithItsLineNumber)
{
    // The target lacks its quotes, which is a parse error. The blank line is counted, and the exit
    // code is 2, apart from the 1 of a failed expectation.
    Run run = runTour(writeTour("wait 1 frame\n\ntap Recipes\n"));
    EXPECT_EQ(run.exitCode, 2) << tail(run.output);
    EXPECT_NE(run.errors.find("tour line 3: expected tap \"visible text\""), std::string::npos) << run.errors;
    // This is the data folder passed to the app. The log beside it, "app.log", is opened by the
    // test's own child process and exists either way.
    EXPECT_FALSE(platform::folderExists(folder / "app")) << "the app was started anyway";
}

// A loopback port that nothing listens on.
int closedPort()
{
    // Binding to port 0 makes the system choose a port and getsockname tells which. The socket
    // never listens, so after closing it a connection there is refused. Returns 0 if a step fails,
    // which the caller checks.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

TEST_F(HeadlessTour, UnreachableServerLeavesTheAppRunning)
{
    int port = closedPort();
    ASSERT_GT(port, 0);
    std::string deadServer = "http://127.0.0.1:" + std::to_string(port) + "/api";
    // Only the base address is dead; the account service still points at the running server. The
    // taps and the expectation after the failed loading show that the app still reacts, and the
    // exit code 0 depends on them.
    Run run = runTour(writeTour("wait until \"Skip\"\ntap \"Skip\"\nwait 0.5 seconds\ntap \"Recipes\"\n"
                                "wait 1 seconds\nexpect \"Recipes\"\nshot unreachable\n"),
                      {}, deadServer);
    EXPECT_EQ(run.exitCode, 0) << tail(run.output) << tail(run.errors);
    EXPECT_TRUE(platform::fileExists(folder / "shots/unreachable.png"));
}

TEST_F(HeadlessTour, ATabletScreenGivesTabletSizedScreenshots)
{
    // The size is given as width by height, and the picture must have exactly these pixels rather
    // than the default 1080 by 2400.
    Run run = runTour(writeTour("wait 5 frames\nshot tablet\n"), {"--screen", "1536x2048"});
    ASSERT_EQ(run.exitCode, 0) << tail(run.output) << tail(run.errors);
    auto bytes = platform::readFileBytes(folder / "shots/tablet.png");
    ASSERT_TRUE(bytes.ok());
    auto picture = platform::PictureCodec::decode(*bytes);
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(picture->width, 1536);
    EXPECT_EQ(picture->height, 2048);
}

} // namespace
} // namespace brazzly::e2e
