// The server on a shared PostgreSQL database: instances that start
// together, an edit by hand reaching every instance, and the database
// going away and coming back.

#include "ServerTestSupport.h"

#include "platform/postgres/PostgresConnection.h"
#include "server/CatalogueLoader.h"
#include "server/PostgresCatalogueSchema.h"
#include "server/accounts/SecretToken.h"
#include "tests/support/postgres/SilentPort.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

namespace {

using namespace server_test;
using namespace std::chrono_literals;

std::string api(const std::string& endpoint)
{
    return RunningServer::api(endpoint);
}

// Opens a connection of its own, apart from those of the servers under test, so it sees only what
// they have committed. A failed connect or statement throws and so fails the test. A first field
// that is no integer reads as -1, which no row count can equal.
std::int64_t countOf(const std::string& url, const std::string& sql)
{
    auto connection = platform::PostgresConnection::open(url);
    if (!connection)
        throw std::runtime_error(connection.errorText());
    auto rows = connection->execute(sql);
    if (!rows)
        throw std::runtime_error(rows.errorText());
    return rows->integer(0, 0).value_or(-1);
}

// Answers `ask` gives until `done` holds of one, or five seconds pass.
template <class Ask, class Done>
httplib::Result until(Ask ask, Done done)
{
    // The first question goes out before the loop, so an answer that is already right comes back
    // without a sleep. No answer at all is treated like a wrong one and asked for again. When the
    // time is up the last answer is returned even if `done` does not hold of it, so callers must
    // check it once more.
    auto answer = ask();
    for (auto end = std::chrono::steady_clock::now() + 5s; !(answer && done(*answer)) && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(20ms);
        answer = ask();
    }
    return answer;
}

RunningServer::Options sharedOptions(const std::string& url, int retryAfter = 2)
{
    RunningServer::Options options;
    options.backend = Backend::postgres;
    options.databaseUrl = url;
    // The number is captured by value because the function is kept in the options and called after
    // this one has returned.
    options.adjust = [retryAfter](server::ServerOptions& settings) {
        // An hour is far longer than these tests run, so an edit that shows up within seconds
        // cannot be put down to this check coming round.
        settings.catalogueFallbackCheck = std::chrono::hours(1);
        settings.retryAfterSeconds = retryAfter;
    };
    return options;
}

TEST(SharedDatabase, TwoInstancesStartingTogetherOnAnEmptyDatabaseMigrateAndLoadOnce)
{
    const std::string url = freshPostgresDatabase();
    std::unique_ptr<RunningServer> first;
    std::unique_ptr<RunningServer> second;
    std::string failed;
    std::thread starting([&] {
        // An exception that left the thread's function would end the whole test binary, so its
        // text is carried out in `failed` instead.
        try {
            second = std::make_unique<RunningServer>(sharedOptions(url));
        } catch (const std::exception& error) {
            failed = error.what();
        }
    });
    ASSERT_NO_THROW(first = std::make_unique<RunningServer>(sharedOptions(url)));
    // The other thread writes `second` and `failed` without a lock. They may be read only after
    // this join.
    starting.join();
    ASSERT_TRUE(failed.empty()) << failed;

    auto catalogue = server::CatalogueLoader::load(sourceCatalogue());
    ASSERT_TRUE(catalogue);
    // Had both instances loaded the catalogue, the count would differ from that of the source, or
    // one start would have failed on a duplicate.
    EXPECT_EQ(countOf(url, "SELECT count(*) FROM recipe"), static_cast<std::int64_t>(catalogue->recipes.size()));
    EXPECT_EQ(countOf(url, "SELECT count(*) FROM catalogue_ready"), 1);
    EXPECT_EQ(countOf(url, "SELECT version FROM schema_track WHERE track = 'catalogue'"),
              server::PostgresCatalogueSchema::track().steps.back().version)
        << "every step, once";
    // Loading is no change: neither instance was told to make anything again.
    EXPECT_EQ(countOf(url, "SELECT count(*) FROM catalogue_change"), 0);
    EXPECT_EQ(first->server().api().catalogueVersion(), second->server().api().catalogueVersion());
    // The SQLite file is not used at all.
    EXPECT_FALSE(std::filesystem::exists(first->dataFolder() + "/" + server::RecipeServer::databaseFileName));

    // What one instance writes the other reads.
    ASSERT_EQ(first->postText(api("/addUser.php"), {{"key", first->apiKey()}, {"userid", "u1"}, {"username", "Sam"}}),
              "success");
    auto user = second->post(api("/getUser.php"), {{"key", second->apiKey()}, {"userid", "u1"}});
    ASSERT_TRUE(user);
    EXPECT_NE(user->body.find("\"username\":\"Sam\""), std::string::npos) << user->body;

    // Counts and surveys written through both at once: none is lost.
    std::vector<std::thread> clients;
    std::atomic<int> failures{0};
    // Two instances with four clients each, 25 rounds a client, make 2 * 4 * 25 = 200 increments
    // of ingredient 101. The survey users are u0 to u3 on both instances, so eight clients keep
    // overwriting the same four rows and the survey count ends at 4, not 8.
    for (RunningServer* running : {first.get(), second.get()}) {
        for (int client = 0; client < 4; ++client) {
            clients.emplace_back([running, client, &failures] {
                const std::string key = running->apiKey();
                for (int i = 0; i < 25; ++i) {
                    auto counted = running->post(api("/updateIngredientAdded.php"), {{"id", "101"}});
                    auto surveyed = running->post(api("/editSurvey.php"), {{"key", key},
                                                                          {"userid", "u" + std::to_string(client)},
                                                                          {"comment", std::to_string(i)}});
                    if (!counted || counted->body != "success" || !surveyed || surveyed->body != "success")
                        ++failures;
                }
            });
        }
    }
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(first->server().users().ingredientAddedCount(101).valueOr(-1), 2 * 4 * 25);
    EXPECT_EQ(countOf(url, "SELECT count(*) FROM survey"), 4);
}

// What start() refused with, or "" when it started.
std::string startFailure(const RunningServer::Options& options)
{
    // The server lives only inside the try block, so one that does start is destroyed before "" is
    // returned. What it did to the database stays behind.
    try {
        RunningServer running(options);
    } catch (const std::exception& refused) {
        return refused.what();
    }
    return "";
}

TEST(SharedDatabase, StartIsRefusedWithAClearMessageWhenTheDatabaseIsAwayOrNewer)
{
    {
        // A database host that does not answer: given up after the
        // connect timeout, not waited on for the system's minutes.
        brazzly::testing::SilentPort silent;
        ASSERT_GT(silent.port(), 0);
        RunningServer::Options options =
            sharedOptions("postgresql://brazzly@127.0.0.1:" + std::to_string(silent.port()) + "/brazzly");
        // This replaces the whole function set by sharedOptions, so its other two settings do not
        // apply here. Only the connect timeout is set.
        options.adjust = [](server::ServerOptions& settings) { settings.databaseConnectTimeout = 2s; };
        std::atomic<bool> finished{false};
        std::string refused;
        const auto begun = std::chrono::steady_clock::now();
        // The start runs on a thread of its own so that the test can stop the clock on it. The
        // wait ends when the start is over or after ten seconds, whichever comes first.
        std::thread starting([&] {
            refused = startFailure(options);
            finished = true;
        });
        while (!finished && std::chrono::steady_clock::now() < begun + 10s)
            std::this_thread::sleep_for(20ms);
        const auto took = std::chrono::steady_clock::now() - begun;
        // The time is taken before this, and the port is closed before the join, so that a start
        // still hanging on it need not hold the join up.
        silent.close();
        starting.join();
        // Eight seconds leaves room above the two of the timeout, yet stays below the ten of the
        // wait, so a start that never gave up fails here.
        EXPECT_LT(took, 8s);
        EXPECT_NE(refused.find("cannot reach the database"), std::string::npos) << refused;
    }
    {
        // A database a newer program has migrated.
        const std::string url = freshPostgresDatabase();
        // The first start succeeds and leaves a migrated schema, whose recorded version is then
        // raised by one past the last step this program knows.
        ASSERT_EQ(startFailure(sharedOptions(url)), "");
        // The update sits in a WITH clause and returns a row for each one changed, so countOf can
        // run it and also prove that exactly one track was raised.
        ASSERT_EQ(countOf(url, "WITH raised AS (UPDATE schema_track SET version = version + 1 "
                               "WHERE track = 'catalogue' RETURNING 1) SELECT count(*) FROM raised"),
                  1);
        const std::string refused = startFailure(sharedOptions(url));
        EXPECT_NE(refused.find("newer than this program"), std::string::npos) << refused;
    }
}

TEST(SharedDatabase, AnEditByHandReachesEveryInstanceWithinASecond)
{
    RunningServer first(RunningServer::Options::on(Backend::postgres));
    // Both instances use the database made for the first. The edit goes in through the second, and
    // both must show it.
    RunningServer second(sharedOptions(first.databaseUrl()));
    auto categories = [](RunningServer& running) { return running.get(api("/getRecipeCategories.php")); };
    const std::string before = categories(second)->get_header_value("ETag");

    ASSERT_TRUE(second.execute("UPDATE recipe_category SET category = 'Fire and Smoke' WHERE id = 1").ok());
    const auto edited = std::chrono::steady_clock::now();
    for (RunningServer* running : {&first, &second}) {
        auto answer = until([&] { return categories(*running); },
                            [](const httplib::Response& r) { return r.body.find("Fire and Smoke") != std::string::npos; });
        ASSERT_TRUE(answer);
        EXPECT_NE(answer->body.find("Fire and Smoke"), std::string::npos);
        EXPECT_NE(answer->get_header_value("ETag"), before);
    }
    // The clock covers both instances, asked one after the other. The five seconds `until` allows
    // only keep a slow answer from hanging the test; this line holds the real limit.
    EXPECT_LT(std::chrono::steady_clock::now() - edited, 1s);
}

TEST(SharedDatabase, WhileTheDatabaseIsAwayRoutesAnswer503WithRetryAfterThenRecover)
{
    RunningServer running(RunningServer::Options::on(Backend::postgres));
    // The first server is there to provide the database and is then stopped. This one is given 3
    // seconds instead of the default 2, so the header checked below must come from the setting.
    RunningServer server(sharedOptions(running.databaseUrl(), 3));
    running.stop();
    const std::string key = server.apiKey();
    // The user is stored before the database goes, so a 503 for u1 below is about a record that
    // does exist.
    ASSERT_EQ(server.postText(api("/addUser.php"), {{"key", key}, {"userid", "u1"}}), "success");
    const std::string kept = server.get(api("/getRecipeCategories.php"))->body;

    // This stops the whole cluster, not just this test's database, so it has to be started again
    // before another test can use it.
    ASSERT_TRUE(sharedPostgres().stop().ok());
    struct Ask {
        const char* what;
        std::function<httplib::Result()> ask;
    };
    // Of the right shape, so that only the store can tell it is unknown.
    const std::string unknownToken = server::accounts::SecretToken::make();
    const std::vector<Ask> asks = {
        {"user", [&] { return server.post(api("/getUser.php"), {{"key", key}, {"userid", "u1"}}); }},
        {"survey write", [&] { return server.post(api("/editSurvey.php"), {{"key", key}, {"userid", "u1"}}); }},
        {"usage count", [&] { return server.post(api("/updateIngredientAdded.php"), {{"id", "101"}}); }},
        {"recipe name", [&] { return server.post(api("/getRecipeName.php"), {{"id", "1"}}); }},
        {"unknown recipe", [&] { return server.post(api("/getRecipeDetails.php"), {{"name", "No Such"}}); }},
        {"health", [&] { return server.get("/health"); }},
        {"account",
         [&] { return server.postRaw("/auth/refresh", nlohmann::json{{"refreshToken", unknownToken}}.dump(), "application/json"); }},
        {"push", [&] { return server.postRaw("/push/register", ""); }},
        {"console",
         [&] { return server.client().Get("/console/api/recipes", {{"Cookie", "brazzly_console=" + unknownToken}}); }},
    };
    std::map<std::string, std::string> errors;
    for (const Ask& ask : asks) {
        SCOPED_TRACE(ask.what);
        const auto asked = std::chrono::steady_clock::now();
        auto answer = ask.ask();
        ASSERT_TRUE(answer);
        // A route must refuse quickly as well as correctly: one that waited long for the database
        // would fail here even with the right status.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
        EXPECT_EQ(answer->status, 503) << answer->body;
        EXPECT_EQ(answer->get_header_value("Retry-After"), "3");
        errors[ask.what] = answer->body;
    }
    // Where no format of their own is fixed, the families say it alike.
    auto errorOf = [&](const std::string& what) {
        // With exceptions turned off, text that is not JSON parses to a value that is no object.
        // The raw body in brackets is then compared, and a mismatch shows what was really
        // answered.
        auto body = nlohmann::json::parse(errors[what], nullptr, false);
        return body.is_object() && body["error"].is_string() ? body["error"].get<std::string>() : "(" + errors[what] + ")";
    };
    EXPECT_EQ(errorOf("console"), errorOf("user"));
    EXPECT_EQ(errorOf("survey write"), errorOf("user"));
    EXPECT_EQ(nlohmann::json::parse(server.get("/health")->body)["database"], false);
    // What is kept in memory is still right, and still answered.
    auto categories = server.get(api("/getRecipeCategories.php"));
    ASSERT_TRUE(categories);
    EXPECT_EQ(categories->status, 200);
    EXPECT_EQ(categories->body, kept);

    ASSERT_TRUE(sharedPostgres().restart().ok());
    // Connections may take a moment to come back, so health is asked until it answers 200 before
    // anything is written.
    auto back = until([&] { return server.get("/health"); }, [](const httplib::Response& r) { return r.status == 200; });
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, 200);
    EXPECT_EQ(server.postText(api("/updateIngredientAdded.php"), {{"id", "101"}}), "success");
    // One, not two: the usage count refused with 503 while the database was away was not kept and
    // added later.
    EXPECT_EQ(server.server().users().ingredientAddedCount(101).valueOr(-1), 1);
    // The listener is back too: an edit by hand shows without a restart.
    ASSERT_TRUE(server.execute("UPDATE recipe_category SET category = 'Back Again' WHERE id = 1").ok());
    auto edited = until([&] { return server.get(api("/getRecipeCategories.php")); },
                        [](const httplib::Response& r) { return r.body.find("Back Again") != std::string::npos; });
    ASSERT_TRUE(edited);
    EXPECT_NE(edited->body.find("Back Again"), std::string::npos);
}

} // namespace
