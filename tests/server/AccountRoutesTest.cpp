// The account service answers inside brazzly-server, beside the recipe API,
// and the recipe API still answers around it: with the data in SQLite, and
// with it in PostgreSQL, where two servers on one database are one account
// service.

#include "ServerTestSupport.h"

#include "platform/files/Files.h"
#include "tests/support/postgres/TestPostgresServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>

namespace {

using namespace server_test;

enum class Backend { sqlite, postgres };

// One cluster for the test program, started at the first use and stopped
// by its PID at exit; a database of its own for each test.
brazzly::testing::TestPostgresServer* sharedCluster()
{
    // The lambda runs at the first call only, and later calls get the same pointer. A start that
    // fails is stored as null and is not tried again, so the tests after it also see null.
    static std::unique_ptr<brazzly::testing::TestPostgresServer> cluster = [] {
        auto started = brazzly::testing::TestPostgresServer::start();
        EXPECT_TRUE(started) << started.errorText();
        return started ? std::move(*started) : nullptr;
    }();
    return cluster.get();
}

class AccountRoutes : public ::testing::TestWithParam<Backend> {
protected:
    // A failed ASSERT in SetUp makes googletest skip the test body, so on PostgreSQL instance()
    // can use the cluster without checking it. With SQLite the pointer stays null.
    void SetUp() override
    {
        if (GetParam() == Backend::postgres) {
            cluster = sharedCluster();
            ASSERT_NE(cluster, nullptr);
        }
    }

    // The options of one server instance on this test's database.
    RunningServer::Options instance()
    {
        // With SQLite the default options go back unchanged, before anything below can reach the
        // null cluster.
        RunningServer::Options options;
        if (GetParam() == Backend::sqlite)
            return options;
        // Only the first call in a test makes a database and a key file. A second call finds the
        // URL set and returns options for the same pair, which is what lets two servers share one
        // database.
        if (databaseUrl.empty()) {
            // The counter is static because the cluster outlives the fixture: the first test to
            // get here uses routes_1, the next routes_2, and no name is created twice.
            static std::atomic<int> made{0};
            const std::string name = "routes_" + std::to_string(++made);
            EXPECT_TRUE(cluster->createDatabase(name));
            databaseUrl = cluster->url(name);
            keyFile = cluster->folder() + "/" + name + "-mail.key";
            EXPECT_TRUE(
                platform::writeFileAtomically(keyFile, std::string(64, 'b') + "\n", platform::Access::OwnerOnly));
        }
        // The URL and key path are captured by value, so the function does not depend on the
        // fixture's members when it is called.
        options.adjust = [url = databaseUrl, key = keyFile](server::ServerOptions& settings) {
            settings.database = url;
            settings.databaseConnections = 4;
            settings.mailQueueKeyFile = key;
        };
        return options;
    }

    static nlohmann::json json(const httplib::Result& answer)
    {
        // With exceptions turned off, a body that is not JSON gives a discarded value instead of
        // throwing. A request without an answer gives a null value.
        return answer ? nlohmann::json::parse(answer->body, nullptr, false) : nlohmann::json();
    }

    // Not owned: the static pointer in sharedCluster() keeps the cluster alive between tests.
    brazzly::testing::TestPostgresServer* cluster = nullptr;
    // Empty until instance() first makes the database, and so also the mark that it has yet to be
    // made.
    std::string databaseUrl;
    std::string keyFile;
};

TEST_P(AccountRoutes, AnswerInsideTheRecipeServer)
{
    RunningServer server(instance());

    auto health = server.get("/auth/health");
    // A result is false when no response came back at all, and it must not be dereferenced then.
    // Hence the fatal check before the status is read.
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_NE(health->body.find("\"ok\""), std::string::npos) << health->body;

    // A request the account service refuses is answered by it, not by the
    // recipe API's catch-all.
    auto refused = server.postRaw("/auth/signIn", "{not json", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_NE(refused->get_header_value("Content-Type").find("json"), std::string::npos);

    auto categories = server.get(RunningServer::api("/getRecipeCategories.php"));
    ASSERT_TRUE(categories);
    EXPECT_EQ(categories->status, 200);
    EXPECT_NE(categories->body.find("\"categories\""), std::string::npos);

    EXPECT_EQ(server.get("/nowhere")->status, 404);
}

TEST_P(AccountRoutes, AnAccountKeepsItsSessionsAcrossARestart)
{
    RunningServer server(instance());
    auto made = server.postRaw("/auth/signUp", R"({"email":"cook@example.org","password":"grill-master-42"})",
                               "application/json");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->status, 200) << made->body;
    const std::string idToken = json(made)["idToken"];

    // The token was issued before the restart, so it is accepted afterwards only if the session
    // outlived the first run's memory.
    server.restart();
    auto user = server.postRaw("/auth/getUser", nlohmann::json{{"idToken", idToken}}.dump(), "application/json");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->status, 200) << user->body;
}

// A separate suite, so that tests needing a shared or stoppable database can be instantiated for
// PostgreSQL alone. The tests of AccountRoutes are not repeated under it.
class AccountRoutesOnPostgres : public AccountRoutes {};

TEST_P(AccountRoutesOnPostgres, TwoServersOnOneDatabaseAreOneAccountService)
{
    RunningServer a(instance());
    RunningServer b(instance());
    const std::string credentials = R"({"email":"cook@example.org","password":"grill-master-42"})";
    auto made = a.postRaw("/auth/signUp", credentials, "application/json");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->status, 200) << made->body;

    // The account was made through the other server, so this sign-in has to find it in the common
    // database.
    auto signedIn = b.postRaw("/auth/signIn", credentials, "application/json");
    ASSERT_TRUE(signedIn);
    ASSERT_EQ(signedIn->status, 200) << signedIn->body;
    const nlohmann::json session = json(signedIn);
    const std::string idToken = session["idToken"];
    auto onA = a.postRaw("/auth/getUser", nlohmann::json{{"idToken", idToken}}.dump(), "application/json");
    ASSERT_TRUE(onA);
    EXPECT_EQ(onA->status, 200) << onA->body;

    // Signing out hands in the refresh token, while the check below presents the ID token of the
    // same session. The 401 therefore shows that the whole session has ended.
    auto signedOut = a.postRaw("/auth/signOut", nlohmann::json{{"refreshToken", session["refreshToken"]}}.dump(),
                               "application/json");
    ASSERT_TRUE(signedOut);
    EXPECT_EQ(signedOut->status, 200);
    auto afterwards = b.postRaw("/auth/getUser", nlohmann::json{{"idToken", idToken}}.dump(), "application/json");
    ASSERT_TRUE(afterwards);
    EXPECT_EQ(afterwards->status, 401) << "ended on the other server too";
}

TEST_P(AccountRoutesOnPostgres, TheDatabaseAwayGives503WithRetryAfterThenRecovers)
{
    auto options = instance();
    // Kept before options.adjust is replaced: the new function calls it first, so the database
    // settings stay and only the retry time is added.
    auto shared = options.adjust;
    options.adjust = [shared](server::ServerOptions& settings) {
        shared(settings);
        settings.retryAfterSeconds = 5;
    };
    RunningServer server(options);
    const std::string credentials = R"({"email":"cook@example.org","password":"grill-master-42"})";
    // The account is made while the database is up, so the same credentials can succeed after the
    // outage.
    ASSERT_EQ(server.postRaw("/auth/signUp", credentials, "application/json")->status, 200);

    ASSERT_TRUE(cluster->stop());
    auto refused = server.postRaw("/auth/signIn", credentials, "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503) << refused->body;
    EXPECT_EQ(refused->get_header_value("Retry-After"), "5");
    EXPECT_EQ(json(refused)["error"]["code"], "ServiceUnavailable");

    // The cluster is shared by the whole test program, so later tests need it running again too.
    // The server object is not restarted: it has to find its way back to the database by itself.
    ASSERT_TRUE(cluster->restart());
    auto again = server.postRaw("/auth/signIn", credentials, "application/json");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200) << again->body;
}

// Googletest allows only letters, digits and underscores here. The result ends the test's name, as
// in Backends/AccountRoutes.AnswerInsideTheRecipeServer/Sqlite.
std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::sqlite ? "Sqlite" : "Postgres";
}

INSTANTIATE_TEST_SUITE_P(Backends, AccountRoutes, ::testing::Values(Backend::sqlite, Backend::postgres), backendName);
INSTANTIATE_TEST_SUITE_P(Backends, AccountRoutesOnPostgres, ::testing::Values(Backend::postgres), backendName);

} // namespace
