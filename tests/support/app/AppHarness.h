#pragma once
// Builds the whole app headless for tests: a temporary data folder, the
// scripted HTTP backend (every request recorded, answers from scripts), a
// fixed frame time of 1/60 s, picture work always done by the next step 4
// (Runtime::setWaitForWorkEachFrame), and helpers to step frames, look at
// panels, the history, dialogs, intents, preferences and database rows, and
// to restart the app on the same data folder.
//
//     AppHarness app;
//     app.backend().on("/getRecipeCategories.php").reply(json);
//     app.markOnboardingSeen();
//     app.seedUser(verifiedUser());
//     app.start();
//     app.step(3);
//     EXPECT_EQ(app.shownPanel(), 1);

#include "app/BrazzlyApp.h"
#include "platform/net/ScriptedHttpBackend.h"
#include "platform/runtime/DebugLogCapture.h"
#include "store/bz_shopping.h"
#include "store/bz_user.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
struct Dialog;
class IntentLog;
} // namespace platform

namespace brazzly {

class dinevoManager;
class dinevoPanel;
class dvDatabseManager;
class dvLocalDatabase;

class AppHarness {
public:
    static constexpr double frameTime = 1.0 / 60.0;
    static constexpr const char* baseUrl = "http://127.0.0.1:8080/api";
    // 51 printable characters, as the server's keys are.
    static constexpr const char* apiKey = "test-key-0123456789abcdefghijklmnopqrstuvwxyzABCDEF";

    AppHarness();
    ~AppHarness();
    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;

    // --- Before a start --------------------------------------------------------
    Settings& settings() { return m_settings; }
    platform::ScriptedHttpBackend& backend() { return m_backend; }
    // Stores "viewedonboarding", as a run that left the onboarding did.
    void markOnboardingSeen();
    void setPreference(const std::string& key, int value);
    // Puts the prepared database in place (when missing) and stores rows.
    void seedUser(const bz_user& user);
    void seedShoppingRow(const bz_shopping& row);
    std::string databasePath() const;
    std::string preferencesPath() const;
    // The link the app is opened with: delivered before its first frame,
    // as the system hands it over.
    void openWithLink(std::string url) { m_startLink = std::move(url); }

    // --- Running -------------------------------------------------------------------
    // Builds the app with the main screen and runs its first frame. The
    // main screen is built at the start of that frame; `beforeStartSteps`
    // runs right after it, before any start step (a link that arrived
    // before the login check, for example).
    void start(std::function<void()> beforeStartSteps = {});
    // Ends the app and starts it again on the same data folder.
    void restart();
    // Ends the app; the data folder stays until the harness goes.
    void stop();
    bool isRunning() const { return static_cast<bool>(m_app); }

    void step(int frames = 1);
    // Steps until `condition` holds, at most maxFrames frames; whether it held.
    bool stepUntil(const std::function<bool()>& condition, int maxFrames = 600);

    // Input as the phone gives it.
    void pressBack();
    void loseFocus();
    void regainFocus();
    void setOnline(bool online);
    void setKeyboardVisible(bool visible);

    // --- Looking -------------------------------------------------------------------
    BrazzlyApp& app() { return *m_app; }
    dinevoManager& manager();
    dvDatabseManager& client();
    dvLocalDatabase& store();
    dinevoPanel& panel(int id);
    // The id of the last history entry, or -1 with an empty history.
    int shownPanel();
    // The panel ids of the history, oldest first.
    std::vector<int> historyIds();
    // Ids of the panels whose _active is set.
    std::vector<int> activePanelIds();

    // Every dialog shown so far, oldest first, and those still waiting.
    const std::vector<platform::Dialog>& dialogHistory();
    std::vector<std::string> dialogTitles();
    const platform::IntentLog& intents();

    // Paths of the requests sent so far, without the server prefix.
    std::vector<std::string> requestPaths() const;

    platform::PreferencesStore& preferences() { return m_app->preferences(); }
    std::vector<bz_user> userRows() const;

    platform::DebugLogCapture& log() { return m_log; }
    const std::string& dataFolder() const { return m_folder; }

private:
    void openPreparedDatabase();

    std::string m_folder;
    Settings m_settings;
    platform::ScriptedHttpBackend m_backend;
    platform::DebugLogCapture m_log;
    std::unique_ptr<BrazzlyApp> m_app;
    std::string m_startLink;
};

} // namespace brazzly
