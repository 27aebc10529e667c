// A few requests over real sockets, with brazzly-server (a program on a
// port, nothing more) behind a proxy that drops the connection, cuts the
// answer off halfway or holds it past the request's time-out. The app on
// libcurl must end each in the Part's outcome, with nothing left waiting.

#include "tests/e2e/ChildProcess.h"
#include "tests/support/net/FaultProxy.h"

#include "api/dvDatabseManager.h"
#include "app/BrazzlyApp.h"
#include "platform/dialogs/Dialog.h"
#include "platform/dialogs/DialogService.h"
#include "platform/files/Files.h"
#include "platform/net/HttpClient.h"
#include "platform/runtime/DebugLogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace brazzly {
namespace {

using namespace std::chrono_literals;
using test::FaultProxy;

const std::string serverProgram = std::string(BRAZZLY_BINARY_DIR) + "/server/brazzly-server";

// The server is started once for the whole suite, while each test gets its own proxy and app. The
// static members carry the server's port and key from the suite's set-up to the tests.
class RealSocketFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-sockets-XXXXXX").string();
        // mkdtemp writes the final name over the X's in the string itself, so it needs a writable
        // buffer. The folder is recorded only once this has succeeded.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        s_folder = pattern;
        // Port 0 lets the system choose a free port, so the actual one has to be read from the
        // address the server prints.
        s_server = std::make_unique<e2e::ChildProcess>(
            serverProgram, std::vector<std::string>{"--host", "127.0.0.1", "--port", "0", "--data", s_folder + "/server"},
            s_folder + "/server.log");
        auto address = s_server->readLine(30s);
        ASSERT_TRUE(address.has_value()) << "the server printed no address";
        // "http://127.0.0.1:PORT/api"
        auto colon = address->rfind(':');
        // The last colon is the one before the port, since the scheme has a colon too. stoi stops
        // at the slash, so ":4312/api" gives 4312.
        s_port = static_cast<std::uint16_t>(std::stoi(address->substr(colon + 1)));
        auto key = platform::readFileText(s_folder + "/server/api.key");
        ASSERT_TRUE(key.ok());
        // Drops the line ending. If there is none, the search returns npos and the whole text is
        // kept.
        s_apiKey = key->substr(0, key->find_first_of("\r\n"));
    }

    static void TearDownTestSuite()
    {
        // Still null if the set-up failed before the server was started.
        if (s_server) {
            EXPECT_EQ(s_server->stop(10s), 0);
        }
        s_server.reset();
        // With an error code, remove_all reports a problem without throwing, so a leftover file
        // cannot fail the suite.
        std::error_code ignored;
        std::filesystem::remove_all(s_folder, ignored);
    }

    void SetUp() override
    {
        ASSERT_TRUE(proxy.listening());
        BrazzlyAppOptions options;
        options.settings.baseUrl = proxy.url() + "/api";
        options.settings.apiKey = s_apiKey;
        // The counter gives each app an empty data folder, so no test sees what another one
        // stored.
        options.settings.dataDir = s_folder + "/app-" + std::to_string(++s_run);
        options.settings.requestTimeoutSeconds = 1;
        options.firstScreen = BrazzlyApp::mainScreen;
        auto made = BrazzlyApp::create(std::move(options));
        ASSERT_TRUE(made.ok()) << made.errorText();
        app = std::move(made).value();
        // Lets the requests of the app's start finish first. Otherwise they would mix with the
        // transfers and alerts the test measures.
        ASSERT_TRUE(runUntil([&] { return app->http().transfersInFlight() == 0 && dvDatabseManager::instance; }));
    }

    // Frames on the wall clock, so real answers and time-outs arrive.
    bool runUntil(const std::function<bool()>& condition, std::chrono::seconds limit = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            // Each frame advances the app by 1/60 second, whatever the real time. The network runs
            // on the wall clock, so the short sleep gives it time between frames.
            app->frame(1.0 / 60.0);
            if (condition())
                return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    std::vector<std::string> alertsSince(std::size_t first)
    {
        std::vector<std::string> titles;
        const auto& shown = app->dialogs().history();
        // The history keeps growing, so the caller passes its size from before the action and gets
        // only the titles added since.
        for (std::size_t i = first; i < shown.size(); ++i)
            titles.push_back(shown[i].title);
        return titles;
    }

    static inline std::string s_folder;
    static inline std::unique_ptr<e2e::ChildProcess> s_server;
    static inline std::uint16_t s_port = 0;
    static inline std::string s_apiKey;
    static inline int s_run = 0;

    platform::DebugLogCapture log;
    // Built with the fixture, after the suite's set-up has filled in s_port.
    FaultProxy proxy{s_port};
    // Declared last and so destroyed first, while the proxy and the log capture still exist.
    std::unique_ptr<BrazzlyApp> app;
};

TEST_F(RealSocketFaults, EachFaultEndsInThePartsAlertWithNothingWaiting)
{
    struct Case {
        const char* name;
        FaultProxy::Fault fault;
        // A search that finds nothing says so; a failed name lookup of a
        // link is the server-failure alert.
        std::vector<std::string> searchAlerts;
        std::vector<std::string> lookupAlerts;
    };
    const Case cases[] = {
        {"passed on", FaultProxy::Fault::Pass, {}, {}},
        {"dropped", FaultProxy::Fault::Drop, {"Sorry"}, {"Recipe"}},
        {"cut off halfway", FaultProxy::Fault::Truncate, {"Sorry"}, {"Recipe"}},
        {"held past the time-out", FaultProxy::Fault::Delay, {"Sorry"}, {"Recipe"}},
    };
    dvDatabseManager& client = *dvDatabseManager::instance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The delay of 3 seconds lies well beyond the app's time-out of 1 second.
        proxy.setFault(c.fault, 3.0);
        // Both must be zero: a sequence can be between requests, and a transfer can be open
        // without a sequence of this client.
        const auto idle = [&] { return client.runningSequenceCount() == 0 && app->http().transfersInFlight() == 0; };

        std::size_t before = app->dialogs().history().size();
        client.clearRecipeCells = true;
        // Cleared in each round, so a true value afterwards comes from this search and not an
        // earlier one.
        client.foundSearchIngredient = false;
        client.startSequence(client.searchNameIngredient("ribs", nullptr));
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(runUntil(idle)) << "the search is still waiting";
        EXPECT_EQ(alertsSince(before), c.searchAlerts);
        EXPECT_EQ(client.foundSearchIngredient, c.searchAlerts.empty());
        // 2.9 seconds is less than the proxy's hold of 3, so finishing sooner means the wait ended
        // before the held answer was due.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2900ms) << "the time-out did not end the wait";

        // Taken again, so the search's alert is not counted as the lookup's.
        before = app->dialogs().history().size();
        client.startSequence(client.GetRecipeNameFromID("1"));
        ASSERT_TRUE(runUntil(idle)) << "the lookup is still waiting";
        // A name that came back is asked for next, and that request goes
        // through the same proxy: only the lookup's own alert counts.
        std::vector<std::string> alerts = alertsSince(before);
        // When no alert is expected, the list must be completely empty. Otherwise only the first
        // title is compared.
        EXPECT_EQ(alerts.empty() ? std::vector<std::string>{} : std::vector<std::string>{alerts.front()}, c.lookupAlerts);
    }
}

} // namespace
} // namespace brazzly
