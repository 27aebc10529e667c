// The store under SIGKILL: a child runs the whole app writing shopping rows,
// favourites, meal-planner rows, ticks and preferences without end
// (StoreWriter.cpp), and is killed at a random moment, again and again on
// the same data folder. After every kill the database passes SQLite's
// integrity check, every write the child had seen return is there, the
// preferences read back, and the app starts and shows what was stored.
//
// BRAZZLY_KILLS sets the number of kills (50 by default; more by hand) and
// BRAZZLY_KILL_SEED the random moments, printed so a run can be repeated.

#include "app/BrazzlyApp.h"
#include "tests/support/KillRuns.h"
#include "app/BZ_CellLayout.h"
#include "browse/CellLayoutPool.h"
#include "browse/recipeCell.h"
#include "lists/dvPanelShopping.h"
#include "app/dinevoManager.h"
#include "platform/files/Files.h"
#include "platform/net/ScriptedHttpBackend.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/runtime/DebugLogCapture.h"
#include "platform/sqlite/RecordStore.h"
#include "platform/ui/SceneObject.h"
#include "store/bz_favs.h"
#include "store/bz_shopping.h"
#include "store/bz_tocook.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brazzly {
namespace {

using Clock = std::chrono::steady_clock;

// What the children said had returned, over every run.
struct Acknowledged {
    std::set<int> shopping, favourites, mealPlanner, ticked;
    int lastSavedWrites = -1;

    void take(const std::string& line)
    {
        std::istringstream words(line);
        std::string what;
        int number = 0;
        if (!(words >> what >> number))
            return;
        if (what == "shop")
            shopping.insert(number);
        else if (what == "fav")
            favourites.insert(number);
        else if (what == "cook")
            mealPlanner.insert(number);
        else if (what == "tick")
            ticked.insert(number);
        else if (what == "pref")
            lastSavedWrites = std::max(lastSavedWrites, number);
    }
};

class Child {
public:
    Child(const std::string& folder, int first)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        m_output = ends[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The write end becomes the child's descriptor 3 (dup2 clears its
        // close-on-exec flag).
        posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
        // The app's debug lines would bury the test's own.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const std::string number = std::to_string(first);
        std::vector<char*> arguments{const_cast<char*>(BRAZZLY_STORE_WRITER), const_cast<char*>(folder.c_str()),
                                     const_cast<char*>(number.c_str()), nullptr};
        if (posix_spawn(&m_pid, BRAZZLY_STORE_WRITER, &actions, nullptr, arguments.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
    }

    ~Child()
    {
        kill();
        if (m_output >= 0)
            ::close(m_output);
    }

    bool started() const { return m_pid > 0; }

    // The next whole line, waiting at most until `deadline`.
    std::optional<std::string> line(Clock::time_point deadline)
    {
        for (;;) {
            if (auto end = m_buffer.find('\n'); end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd ready{m_output, POLLIN, 0};
            if (left < 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0)
                return std::nullopt;
            char bytes[4096];
            ssize_t n = ::read(m_output, bytes, sizeof bytes);
            if (n <= 0)
                return std::nullopt; // the child is gone and the pipe is empty
            m_buffer.append(bytes, static_cast<std::size_t>(n));
        }
    }

    // SIGKILL, then reaps it.
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_buffer;
};

class StoreUnderKills : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-kill-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        auto preferences = platform::PreferencesStore::open(platform::joinPath(folder, "preferences.json"));
        preferences.setInt("viewedonboarding", 1);
        preferences.setInt("brazzly_ratedapp", 1);
        ASSERT_TRUE(preferences.save());
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string database() const { return platform::joinPath(folder, "brazzly.db"); }

    void expectIntact()
    {
        auto store = platform::RecordStore::open(database());
        ASSERT_TRUE(store.ok()) << store.errorText();
        auto check = store->database().prepare("PRAGMA integrity_check");
        ASSERT_TRUE(check.ok()) << check.errorText();
        auto step = check->step();
        ASSERT_TRUE(step.ok()) << step.errorText();
        EXPECT_EQ(check->columnText(0), "ok");
    }

    template <class Record>
    std::set<int> idsOf(const char* sql)
    {
        auto store = platform::RecordStore::open(database());
        std::set<int> ids;
        auto rows = store->select<Record>(sql);
        EXPECT_TRUE(rows.ok()) << rows.errorText();
        if (rows)
            for (const Record& row : *rows)
                ids.insert(row.id);
        return ids;
    }

    std::set<int> shoppingItems(const char* where)
    {
        auto store = platform::RecordStore::open(database());
        std::set<int> items;
        auto rows = store->select<bz_shopping>(std::string("SELECT * FROM bz_shopping ") + where);
        EXPECT_TRUE(rows.ok()) << rows.errorText();
        if (rows)
            for (const bz_shopping& row : *rows)
                items.insert(row.item);
        return items;
    }

    // Every acknowledged write is stored (more may be: a write can return
    // after the child's last report).
    void expectEveryAcknowledgedWrite()
    {
        auto contains = [](const std::set<int>& stored, const std::set<int>& wanted) {
            return std::includes(stored.begin(), stored.end(), wanted.begin(), wanted.end());
        };
        EXPECT_TRUE(contains(shoppingItems(""), acknowledged.shopping)) << "a shopping row is missing";
        EXPECT_TRUE(contains(shoppingItems("WHERE state = 1"), acknowledged.ticked)) << "a tick is missing";
        EXPECT_TRUE(contains(idsOf<bz_favs>("SELECT * FROM bz_favs"), acknowledged.favourites)) << "a favourite is missing";
        EXPECT_TRUE(contains(idsOf<bz_tocook>("SELECT * FROM bz_tocook"), acknowledged.mealPlanner))
            << "a meal-planner row is missing";

        const std::string preferencesFile = platform::joinPath(folder, "preferences.json");
        EXPECT_FALSE(platform::fileExists(preferencesFile + ".damaged")) << "a save left a damaged file";
        auto preferences = platform::PreferencesStore::open(preferencesFile);
        EXPECT_EQ(preferences.getInt("viewedonboarding"), 1);
        EXPECT_GE(preferences.getInt("writes", -1), acknowledged.lastSavedWrites);
    }

    // The app starts on the folder and its lists show what was stored.
    void expectTheAppShowsIt()
    {
        // Offline: what it shows comes from the files alone.
        platform::ScriptedHttpBackend offline;
        offline.unmatched().failConnection();
        BrazzlyAppOptions options;
        options.settings.baseUrl = "http://127.0.0.1:9/api";
        options.settings.dataDir = folder;
        options.transport = &offline;
        options.firstScreen = BrazzlyApp::mainScreen;
        auto made = BrazzlyApp::create(std::move(options));
        ASSERT_TRUE(made.ok()) << made.errorText();
        BrazzlyApp& app = **made;
        for (int i = 0; i < 3; ++i)
            app.frame(1.0 / 60.0);
        EXPECT_GE(app.preferences().getInt("writes", -1), acknowledged.lastSavedWrites);
        // Saves the kill cut short leave no temporary files behind once the app has started.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".preferences.json.tmp-"), std::string::npos)
                << entry.path();

        dinevoManager::instance->addFavs();
        for (int i = 0; i < 3; ++i)
            app.frame(1.0 / 60.0);
        std::set<int> shown;
        for (BZ_CellLayout* row : CellLayoutPool::rows())
            if (row->_active)
                for (recipeCell* cell : row->recipeCells)
                    if (cell && cell->object()->isActiveSelf())
                        shown.insert(cell->id);
        EXPECT_EQ(shown, idsOf<bz_favs>("SELECT * FROM bz_favs")) << "the favourites panel";

        dinevoManager::instance->addShoppingPage();
        for (int i = 0; i < 3; ++i)
            app.frame(1.0 / 60.0);
        ASSERT_NE(dvPanelShopping::instance, nullptr);
        EXPECT_EQ(dvPanelShopping::instance->_ingredients.size(), shoppingItems("WHERE state < 2").size())
            << "the shopping list";
    }

    std::string folder;
    Acknowledged acknowledged;
    platform::DebugLogCapture log;
};

TEST_F(StoreUnderKills, EveryReturnedWriteSurvivesAndTheFilesStayReadable)
{
    const int kills = test::fromEnvironment("BRAZZLY_KILLS", 50);
    const unsigned seed = test::killSeed();
    std::mt19937 random(seed);
    // Up to 40 ms of writing before the kill: from before the first write
    // to a few dozen writes in.
    std::uniform_int_distribution<int> writingFor(0, 40);

    int writes = 0;
    for (int run = 0; run < kills; ++run) {
        SCOPED_TRACE("kill " + std::to_string(run + 1));
        // Each run numbers its writes apart from every other run's.
        Child child(folder, run * 100000);
        ASSERT_TRUE(child.started());
        auto ready = child.line(Clock::now() + std::chrono::seconds(30));
        ASSERT_EQ(ready, std::optional<std::string>("ready")) << "the writer did not start";

        const auto killAt = Clock::now() + std::chrono::milliseconds(writingFor(random));
        while (auto line = child.line(killAt)) {
            acknowledged.take(*line);
            ++writes;
        }
        child.kill();
        // Reports written before the kill are still in the pipe.
        while (auto line = child.line(Clock::now())) {
            acknowledged.take(*line);
            ++writes;
        }

        expectIntact();
        expectEveryAcknowledgedWrite();
        expectTheAppShowsIt();
        if (HasFatalFailure() || HasFailure())
            return;
    }
    std::cout << kills << " kills during " << writes << " acknowledged writes\n";
    EXPECT_GT(acknowledged.shopping.size(), 0u) << "the children wrote nothing before being killed";
}

} // namespace
} // namespace brazzly
