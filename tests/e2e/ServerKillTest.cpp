// brazzly-server under SIGKILL: clients sign up, save surveys, count
// ingredients added and store visits, and register push devices, while
// the server is killed at a random moment, again and again on the same data
// folder. After every kill every database passes SQLite's integrity check,
// and once the server is back every write it had answered 2xx is there:
// each account, each survey with its values, at least as many counts as
// were answered (never more than were sent), and each push device whose
// subscription was answered: its poll answers, and registering again with
// its token keeps it.
//
// BRAZZLY_SERVER_KILLS sets the number of kills (15 by default; more by
// hand) and BRAZZLY_KILL_SEED the random moments, printed so a run can be
// repeated.

#include "ChildProcess.h"
#include "tests/support/KillRuns.h"

#include "platform/base/PlainText.h"
#include "platform/files/Files.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "platform/sqlite/SqliteStatement.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>

namespace brazzly::e2e {
namespace {

using namespace std::chrono_literals;

const std::string serverProgram = std::string(BRAZZLY_BINARY_DIR) + "/server/brazzly-server";

// The defaulted comparison covers the three fields, so a stored survey with one wrong value counts
// as lost.
struct Survey {
    std::string comment;
    int recipes = 0;
    int price = 0;
    bool operator==(const Survey&) const = default;
};

// What the server answered 2xx, over every run, and what was sent at all.
struct Writes {
    std::set<std::string> accounts;
    std::map<std::string, Survey> surveys;
    // The two counts bound what the database may hold. A request cut off by the kill may or may
    // not have been committed: with 7 sent and 6 answered, both 6 and 7 are right.
    std::map<int, int> addedAnswered, addedSent;
    int visitsAnswered = 0, visitsSent = 0;
    // Kept in the order they were answered; expectDevicesKept() takes the newest from the end.
    std::vector<std::string> devices;
};

// One client's stream of writes until told to stop; it keeps only what
// was answered in full.
class Writer {
public:
    // The run number goes into the generated emails and user ids. Runs share one data folder, so
    // two writers of the same kind with the same number would collide.
    Writer(std::string origin, std::string key, int run) : m_origin(std::move(origin)), m_key(std::move(key)), m_run(run) {}

    void signUps(Writes& writes)
    {
        for (int n = 0; !m_stop; ++n) {
            const std::string email = "kill-" + std::to_string(m_run) + "-" + std::to_string(n) + "@example.org";
            auto answer = client().Post("/auth/signUp", httplib::Params{{"email", email}, {"password", "smoke and fire"}});
            // Status 200 is not enough: the body must also carry the refresh token before the
            // account is expected to survive.
            if (answer && answer->status == 200 && answer->body.find("\"refreshToken\"") != std::string::npos)
                writes.accounts.insert(email);
        }
    }

    void surveys(Writes& writes)
    {
        for (int n = 0; !m_stop; ++n) {
            const std::string userid = "survey-" + std::to_string(m_run) + "-" + std::to_string(n);
            // The values vary with n and the run, so a mixed-up row shows. Run 3 with n = 8 gives
            // user "survey-3-8", "comment 63352", 2 recipes and price 5.
            Survey survey{"comment " + std::to_string(n * 7919), n % 6, (n + m_run) % 6};
            auto answer = post("/api/editSurvey.php", {{"key", m_key}, {"userid", userid}, {"comment", survey.comment},
                                                      {"recipes", std::to_string(survey.recipes)},
                                                      {"price", std::to_string(survey.price)}});
            if (answered(answer))
                writes.surveys[userid] = survey;
        }
    }

    void counts(Writes& writes)
    {
        for (int n = 0; !m_stop; ++n) {
            // Every fourth request is a store visit (n = 3, 7, 11); the others go round the items
            // 101 to 105.
            if (n % 4 == 3) {
                ++writes.visitsSent;
                if (answered(post("/api/updateShop.php", {{"key", m_key}})))
                    ++writes.visitsAnswered;
                continue;
            }
            const int item = 101 + n % 5;
            // Counted whatever comes of the request, since the server can commit it and die before
            // answering.
            ++writes.addedSent[item];
            if (answered(post("/api/updateIngredientAdded.php", {{"id", std::to_string(item)}})))
                ++writes.addedAnswered[item];
        }
    }

    void pushDevices(Writes& writes)
    {
        while (!m_stop) {
            auto answer = post("/push/register", {});
            if (!answer || answer->status != 200)
                continue;
            auto token = nlohmann::json::parse(answer->body, nullptr, false).value("token", "");
            // Only an answered subscription puts the device on the list. A registration whose
            // subscribe request failed is not expected to survive. This endpoint answers with
            // JSON, hence the body given in place of the default.
            if (answered(post("/push/subscribe", {{"token", token}, {"topic", "recipes"}}), "{\"topic\":\"recipes\"}"))
                writes.devices.push_back(token);
        }
    }

    // Only raises the flag, which the loops read between requests. A request under way still ends
    // or fails first, so the caller must join the thread before reading its Writes. Atomic because
    // another thread sets it.
    void stop() { m_stop = true; }

private:
    // Made on first use, by the writer's own thread, and then kept. The timeouts bound how long a
    // join can wait on a request the kill has left hanging.
    httplib::Client& client()
    {
        if (!m_client) {
            m_client = std::make_unique<httplib::Client>(m_origin);
            m_client->set_connection_timeout(2s);
            m_client->set_read_timeout(10s);
        }
        return *m_client;
    }

    httplib::Result post(const std::string& path, const httplib::Params& fields)
    {
        return client().Post(path, fields);
    }

    // The whole body must match, so an error text sent with status 200 does not count. A failed
    // connection gives an empty result, which the first test catches before it is dereferenced.
    static bool answered(const httplib::Result& answer, const std::string& body = "success")
    {
        return answer && answer->status == 200 && answer->body == body;
    }

    std::string m_origin;
    std::string m_key;
    int m_run;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<httplib::Client> m_client;
};

// Keeps one data folder for the whole test while server processes come and go on it. start() must
// run before a Writer is made, since it sets the origin and key the writers copy, and writes
// gathers what was answered over all runs.
class ServerUnderKills : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::fileExists(serverProgram)) << serverProgram;
        // mkdtemp replaces the X's in place, so it needs a writable string, which then holds the
        // real name.
        std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-server-kill-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }

    void TearDown() override
    {
        // The process is dropped before its folder is removed. A failed removal is ignored so that
        // it cannot fail the test.
        server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string data(const std::string& name) const { return folder + "/data/" + name; }

    void start()
    {
        // Port 0 lets the system choose, so the address may differ after each restart. The raised
        // hourly limits keep the server from turning the writers away.
        server = std::make_unique<ChildProcess>(
            serverProgram,
            std::vector<std::string>{"--port", "0", "--data", folder + "/data", "--registrations-per-hour", "1000000",
                                     "--sign-ups-per-hour", "1000000"},
            folder + "/server.log");
        ASSERT_TRUE(server->started());
        auto line = server->readLine(60s);
        ASSERT_TRUE(line.has_value()) << "the server printed no address";
        origin = line->substr(0, line->size() - std::string("/api").size());
        auto key = platform::readFileText(data("api.key"));
        ASSERT_TRUE(key.ok()) << key.errorText();
        // A line end left on the key would be sent as part of it.
        apiKey = platform::trimBlanks(*key);
    }

    void killServer()
    {
        ::kill(server->pid(), SIGKILL);
        // A process ended by a signal reports 128 plus its number, here 137. Any other code means
        // the server had already ended by itself before the kill.
        EXPECT_EQ(server->wait(10s), 128 + SIGKILL);
        server.reset();
    }

    std::optional<platform::SqliteDatabase> open(const std::string& name)
    {
        auto database = platform::SqliteDatabase::open(data(name));
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        // The caller gets nothing back and the failure is on record.
        EXPECT_TRUE(database.ok()) << name << ": " << database.errorText();
        if (!database)
            return std::nullopt;
        return std::move(*database);
    }

    // Runs `sql` and hands each row to `row`.
    void eachRow(const std::string& name, const std::string& sql,
                 const std::function<void(const platform::SqliteStatement&)>& row)
    {
        auto database = open(name);
        if (!database)
            return;
        auto statement = database->prepare(sql);
        // An ASSERT leaves this helper only. The caller goes on with the rows it has so far, and
        // the test is already marked as failed.
        ASSERT_TRUE(statement.ok()) << sql << ": " << statement.errorText();
        for (;;) {
            auto step = statement->step();
            ASSERT_TRUE(step.ok()) << sql << ": " << step.errorText();
            if (*step == platform::SqliteStep::done)
                return;
            row(*statement);
        }
    }

    // Called while the server is dead, so this is the first opening after the kill, and SQLite has
    // to recover here from any journal left behind.
    void expectIntact()
    {
        for (const char* name : {"brazzly-server.sqlite", "accounts.sqlite", "push.sqlite"}) {
            std::string verdict;
            // A whole database gives the single row "ok"; a damaged one gives rows of problems,
            // which are joined so that the failure shows them. If the file does not open, the
            // verdict stays empty and fails too.
            eachRow(name, "PRAGMA integrity_check", [&](const auto& row) { verdict += row.columnText(0); });
            EXPECT_EQ(verdict, "ok") << name;
        }
    }

    // Checks in one direction for accounts and surveys: rows that were never answered are allowed,
    // because a commit can precede a kill that swallows the answer.
    void expectEveryAnsweredWrite()
    {
        std::set<std::string> accounts;
        eachRow("accounts.sqlite", "SELECT email FROM accounts", [&](const auto& row) { accounts.insert(row.columnText(0)); });
        for (const std::string& email : writes.accounts)
            EXPECT_TRUE(accounts.contains(email)) << "the account " << email << " is gone";

        std::map<std::string, Survey> surveys;
        eachRow("brazzly-server.sqlite", "SELECT userid, comment, recipes, price FROM survey", [&](const auto& row) {
            surveys[row.columnText(0)] = Survey{row.columnText(1), row.columnInt(2), row.columnInt(3)};
        });
        for (const auto& [userid, survey] : writes.surveys) {
            auto stored = surveys.find(userid);
            EXPECT_TRUE(stored != surveys.end() && stored->second == survey) << "the survey of " << userid;
        }

        std::map<int, int> added;
        eachRow("brazzly-server.sqlite", "SELECT item, times_added FROM ingredient_usage",
                [&](const auto& row) { added[row.columnInt(0)] = row.columnInt(1); });
        for (const auto& [item, sent] : writes.addedSent) {
            // A missing row reads as 0 through operator[], so it fails as soon as one count was
            // answered. The upper bound catches a count applied twice.
            EXPECT_GE(added[item], writes.addedAnswered[item]) << "ingredient " << item << " lost a count";
            EXPECT_LE(added[item], sent) << "ingredient " << item << " counted more than was sent";
        }
        // Starting at -1 makes a failed query fail the check below even when no visit was
        // answered.
        int visits = -1;
        eachRow("brazzly-server.sqlite", "SELECT count(*) FROM store_visit", [&](const auto& row) { visits = row.columnInt(0); });
        EXPECT_GE(visits, writes.visitsAnswered) << "a store visit was lost";
        EXPECT_LE(visits, writes.visitsSent);
    }

    // Every device whose subscription was answered is known after the kill
    // (the newest few hundred are asked, each poll being a commit).
    void expectDevicesKept()
    {
        httplib::Client client(origin);
        // With 1000 devices the loop starts at index 700; with 40 it takes them all, and with none
        // it does not run.
        const std::size_t asked = std::min<std::size_t>(writes.devices.size(), 300);
        for (auto token = writes.devices.end() - static_cast<std::ptrdiff_t>(asked); token != writes.devices.end(); ++token) {
            auto poll = client.Post("/push/poll", httplib::Params{{"token", *token}, {"after", "0"}, {"wait", "0"}});
            ASSERT_TRUE(poll);
            EXPECT_EQ(poll->status, 200) << "the device " << *token << " was lost: " << poll->body;
        }
        if (writes.devices.empty())
            return;
        // The last device on the list comes from the latest run that had one answered, so its rows
        // are among the last written. Getting the same token back shows that the server still
        // knows it.
        const std::string old = writes.devices.back();
        auto again = client.Post("/push/register", httplib::Params{{"token", old}});
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 200);
        EXPECT_EQ(nlohmann::json::parse(again->body, nullptr, false).value("token", ""), old)
            << "a restarted server made a new device for a known one";
    }

    std::string folder;
    std::string origin;
    std::string apiKey;
    std::unique_ptr<ChildProcess> server;
    Writes writes;
};

TEST_F(ServerUnderKills, EveryAnsweredWriteSurvivesAndTheDatabasesStayWhole)
{
    const int kills = test::fromEnvironment("BRAZZLY_SERVER_KILLS", 15);
    const unsigned seed = test::killSeed();
    // The same seed gives the same delays before each kill. How the client threads interleave
    // still differs from run to run.
    std::mt19937 random(seed);
    // From before the first write lands to a few hundred in.
    std::uniform_int_distribution<int> writingFor(0, 300);

    // A kill is checked in two steps: the files right after it, and the answered writes at the top
    // of the next round, once a new server is up.
    for (int run = 0; run < kills; ++run) {
        SCOPED_TRACE("kill " + std::to_string(run + 1));
        ASSERT_NO_FATAL_FAILURE(start());
        if (run > 0) {
            expectEveryAnsweredWrite();
            expectDevicesKept();
        }
        // Two sign-up clients, since a password hash takes tens of milliseconds.
        Writer signUps(origin, apiKey, run), moreSignUps(origin, apiKey, run + 100000), surveys(origin, apiKey, run),
            counts(origin, apiKey, run), devices(origin, apiKey, run);
        // One record for each client, so the threads share no container and need no lock.
        Writes signed_, moreSigned, saved, counted, registered;
        std::vector<std::thread> clients;
        clients.emplace_back([&] { signUps.signUps(signed_); });
        clients.emplace_back([&] { moreSignUps.signUps(moreSigned); });
        clients.emplace_back([&] { surveys.surveys(saved); });
        clients.emplace_back([&] { counts.counts(counted); });
        clients.emplace_back([&] { devices.pushDevices(registered); });
        std::this_thread::sleep_for(std::chrono::milliseconds(writingFor(random)));
        killServer();
        // The writers are stopped only after the kill, so that it can strike in the middle of
        // their requests.
        for (Writer* writer : {&signUps, &moreSignUps, &surveys, &counts, &devices})
            writer->stop();
        for (std::thread& client : clients)
            client.join();

        // Merged only after the joins, when no thread writes to these records any more.
        writes.accounts.insert(signed_.accounts.begin(), signed_.accounts.end());
        writes.accounts.insert(moreSigned.accounts.begin(), moreSigned.accounts.end());
        // insert keeps an existing entry, but none can clash, as the user ids carry the run
        // number.
        writes.surveys.insert(saved.surveys.begin(), saved.surveys.end());
        // Added up over the runs, because the table's counts also carry on from one server to the
        // next.
        for (const auto& [item, n] : counted.addedSent)
            writes.addedSent[item] += n;
        for (const auto& [item, n] : counted.addedAnswered)
            writes.addedAnswered[item] += n;
        writes.visitsSent += counted.visitsSent;
        writes.visitsAnswered += counted.visitsAnswered;
        writes.devices.insert(writes.devices.end(), registered.devices.begin(), registered.devices.end());

        // Has to come before the next start(), or a new server would have opened the files first.
        expectIntact();
        // Also true after a failed EXPECT in a helper, so the first broken kill ends the test and
        // later ones do not cloud its output.
        if (HasFailure())
            return;
    }
    // The last kill has no next round, so its restart and checks are done here.
    ASSERT_NO_FATAL_FAILURE(start());
    expectEveryAnsweredWrite();
    expectDevicesKept();
    // A normal stop must still exit with 0 after the kills, in contrast to the 137 of a killed
    // server.
    EXPECT_EQ(server->stop(10s), 0);

    int counts = writes.visitsAnswered;
    for (const auto& [item, n] : writes.addedAnswered)
        counts += n;
    std::cout << kills << " kills during " << writes.accounts.size() << " sign-ups, " << writes.surveys.size()
              << " surveys, " << counts << " counts and " << writes.devices.size()
              << " push registrations answered\n";
    // The checks loop over what was answered, so with nothing answered they would pass without
    // testing anything.
    EXPECT_GT(writes.surveys.size(), 0u) << "nothing was written before the kills";
    EXPECT_GT(writes.accounts.size(), 0u) << "no sign-up was answered before the kills";
}

} // namespace
} // namespace brazzly::e2e
