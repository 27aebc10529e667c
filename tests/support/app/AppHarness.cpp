/*
 * Runs the whole app on a temporary data folder and lets tests drive it and look inside. Before a
 * start, preferences and rows are written straight into the folder's files; start() then builds
 * the app on them with the scripted backend, and the step helpers run frames of fixed length.
 * Stopping destroys the app but keeps the folder, so a restart finds what the last run stored.
 * Calls that step frames or feed input use the app without checking for it, so start() must come
 * first.
 */
#include "tests/support/app/AppHarness.h"

#include "api/dvDatabseManager.h"
#include "app/dinevoManager.h"
#include "app/dinevoPanel.h"
#include "platform/dialogs/DialogService.h"
#include "platform/files/Files.h"
#include "platform/links/DeepLinkService.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/runtime/Key.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/UsageError.h"
#include "platform/sqlite/RecordStore.h"
#include "store/LocalDatabaseFile.h"
#include "store/dvLocalDatabase.h"

#include <cstdlib>
#include <filesystem>

namespace brazzly {

namespace {

// mkdtemp replaces the six X characters in place, so the pattern itself becomes the name of the
// new folder.
std::string makeTemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-app-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        platform::usageError("AppHarness: cannot make a temporary folder");
    return pattern;
}

// Opens the database file separately from the app's own store, for the length of one helper call.
platform::RecordStore openStore(const std::string& path)
{
    auto store = platform::RecordStore::open(path);
    if (!store)
        platform::usageError("AppHarness: cannot open the seeded database: " + store.errorText());
    return std::move(store).value();
}

} // namespace

AppHarness::AppHarness() : m_folder(makeTemporaryFolder())
{
    // Set here and not in start(), so a test can still change them through settings() before the
    // app is built.
    m_settings.baseUrl = baseUrl;
    m_settings.apiKey = apiKey;
    m_settings.dataDir = m_folder;
    m_settings.browserStartPage = "http://127.0.0.1:8080/";
}

AppHarness::~AppHarness()
{
    // The app has to end before the files it works on are removed. The error code keeps remove_all
    // from throwing out of the destructor.
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string AppHarness::databasePath() const
{
    return platform::joinPath(m_folder, m_settings.databaseFile);
}

std::string AppHarness::preferencesPath() const
{
    return platform::joinPath(m_folder, "preferences.json");
}

// A running app holds its preferences in memory, so the change goes through its own store; written
// only to the file, it would not be seen. With no app running, the file is changed and the next
// start reads it.
void AppHarness::setPreference(const std::string& key, int value)
{
    if (m_app) {
        m_app->preferences().setInt(key, value);
        (void)m_app->preferences().save();
        return;
    }
    auto preferences = platform::PreferencesStore::open(preferencesPath());
    preferences.setInt(key, value);
    if (!preferences.save())
        platform::usageError("AppHarness: cannot write the preferences");
}

void AppHarness::markOnboardingSeen()
{
    setPreference("viewedonboarding", 1);
}

void AppHarness::openPreparedDatabase()
{
    // A database already in place is kept, so several seed calls add rows to the same one. To
    // begin afresh, a test deletes the file first.
    if (platform::fileExists(databasePath()))
        return;
    auto bytes = platform::readFileBytes(LocalDatabaseFile::builtPreparedDatabase());
    if (!bytes || !platform::writeFileAtomically(databasePath(), *bytes))
        platform::usageError("AppHarness: cannot copy the prepared database");
}

void AppHarness::seedUser(const bz_user& user)
{
    openPreparedDatabase();
    auto store = openStore(databasePath());
    if (!store.insert(user))
        platform::usageError("AppHarness: cannot seed the user");
}

void AppHarness::seedShoppingRow(const bz_shopping& row)
{
    openPreparedDatabase();
    auto store = openStore(databasePath());
    if (!store.insert(row))
        platform::usageError("AppHarness: cannot seed the shopping row");
}

void AppHarness::start(std::function<void()> beforeStartSteps)
{
    if (m_app)
        platform::usageError("AppHarness: the app is running already; call restart()");
    BrazzlyAppOptions options;
    // Copied, not moved, because restart() builds the next app from the same settings.
    options.settings = m_settings;
    // The backend belongs to the harness and outlives the app, so its recorded requests can still
    // be read after stop().
    options.transport = &m_backend;
    options.firstScreen = BrazzlyApp::mainScreen;
    auto made = BrazzlyApp::create(std::move(options));
    if (!made)
        platform::usageError("AppHarness: cannot start the app: " + made.errorText());
    m_app = std::move(made).value();
    // Picture work started before a frame's step 4 is done in it, so tests
    // count frames as they always did.
    m_app->runtime().setWaitForWorkEachFrame(true);
    // The exchange empties the stored link, so a later restart does not deliver it a second time.
    if (!m_startLink.empty())
        m_app->links().deliver(std::exchange(m_startLink, {}));
    // Posted work runs in the first step of the frame, after the screen load
    // that precedes it.
    if (beforeStartSteps)
        m_app->runtime().post(std::move(beforeStartSteps));
    // The main screen is built in this frame, so manager(), client() and store() can be used once
    // start() returns.
    step();
}

void AppHarness::stop()
{
    // Does nothing without an app, so the destructor may call it after a test has already stopped.
    m_app.reset();
}

void AppHarness::restart()
{
    stop();
    // Requests of the ended run are forgotten, so requestPaths() afterwards lists only those of
    // the new one.
    m_backend.clearRequests();
    start();
}

void AppHarness::step(int frames)
{
    for (int i = 0; i < frames; ++i)
        m_app->frame(frameTime);
}

// The condition is tested before each frame and once more after the last. If it holds at once no
// frame runs, and with maxFrames 0 it is only tested.
bool AppHarness::stepUntil(const std::function<bool()>& condition, int maxFrames)
{
    for (int i = 0; i < maxFrames; ++i) {
        if (condition())
            return true;
        step();
    }
    return condition();
}

// Press and release go into separate frames, so one call moves the app on by two frames.
void AppHarness::pressBack()
{
    m_app->runtime().queueInput(platform::InputEvent::keyDown(platform::Key::Escape));
    step();
    m_app->runtime().queueInput(platform::InputEvent::keyUp(platform::Key::Escape));
    step();
}

void AppHarness::loseFocus()
{
    m_app->runtime().queueFocusChange(false);
    step();
}

void AppHarness::regainFocus()
{
    m_app->runtime().queueFocusChange(true);
    step();
}

// Runs no frame, unlike the focus helpers; the test steps on by itself.
void AppHarness::setOnline(bool online)
{
    m_app->runtime().device().setInternetReachable(online);
}

void AppHarness::setKeyboardVisible(bool visible)
{
    m_app->runtime().device().setKeyboardVisible(visible);
}

// The instance exists only once the main screen is built, so a call before start() ends in the
// usage error.
dinevoManager& AppHarness::manager()
{
    if (!dinevoManager::instance)
        platform::usageError("AppHarness: no main manager; is the main screen built?");
    return *dinevoManager::instance;
}

dvDatabseManager& AppHarness::client()
{
    if (!dvDatabseManager::instance)
        platform::usageError("AppHarness: no server client; is the main screen built?");
    return *dvDatabseManager::instance;
}

dvLocalDatabase& AppHarness::store()
{
    if (!dvLocalDatabase::instance)
        platform::usageError("AppHarness: no local database; is the main screen built?");
    return *dvLocalDatabase::instance;
}

dinevoPanel& AppHarness::panel(int id)
{
    auto& panels = manager()._dvPanels;
    // An id is an index into the panel list, and a slot in it may be null. The negative test comes
    // before the cast, which would turn -1 into a huge index.
    if (id < 0 || id >= static_cast<int>(panels.size()) || !panels[static_cast<std::size_t>(id)])
        platform::usageError("AppHarness: no panel with id " + std::to_string(id));
    return *panels[static_cast<std::size_t>(id)];
}

int AppHarness::shownPanel()
{
    auto& history = manager()._activePanelList;
    return history.empty() ? -1 : history.back().whichpanel;
}

std::vector<int> AppHarness::historyIds()
{
    std::vector<int> ids;
    for (const activepanel& entry : manager()._activePanelList)
        ids.push_back(entry.whichpanel);
    return ids;
}

// Goes by each panel's own flag and lists ids in rising order, so the result can differ from
// historyIds(), which follows the order of opening.
std::vector<int> AppHarness::activePanelIds()
{
    std::vector<int> ids;
    auto& panels = manager()._dvPanels;
    for (std::size_t id = 0; id < panels.size(); ++id) {
        if (panels[id] && panels[id]->_active)
            ids.push_back(static_cast<int>(id));
    }
    return ids;
}

const std::vector<platform::Dialog>& AppHarness::dialogHistory()
{
    return m_app->dialogs().history();
}

std::vector<std::string> AppHarness::dialogTitles()
{
    std::vector<std::string> titles;
    for (const platform::Dialog& dialog : dialogHistory())
        titles.push_back(dialog.title);
    return titles;
}

const platform::IntentLog& AppHarness::intents()
{
    return m_app->system().intentLog();
}

std::vector<std::string> AppHarness::requestPaths() const
{
    // With the prefix /api, a request to /api/updateUserVerified.php is listed as
    // /updateUserVerified.php. A path that does not begin with the prefix is listed whole. The
    // prefix comes from the constant, not from changed settings.
    std::string prefix = platform::RecordedHttpRequest::pathOf(baseUrl);
    std::vector<std::string> paths;
    for (const auto& request : m_backend.requests()) {
        std::string path = request.path;
        if (path.rfind(prefix, 0) == 0)
            path = path.substr(prefix.size());
        paths.push_back(path);
    }
    return paths;
}

// Reads the file and not the store's list in memory, so it shows what was really written, and also
// works while the app is stopped.
std::vector<bz_user> AppHarness::userRows() const
{
    auto store = openStore(databasePath());
    auto rows = store.selectAll<bz_user>();
    if (!rows)
        platform::usageError("AppHarness: cannot read the users: " + rows.errorText());
    return std::move(rows).value();
}

} // namespace brazzly
