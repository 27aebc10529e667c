// The catalogue's answers and the pictures as a proxy or a phone caches
// them: tagged, answered 304 when the tag is already held, and made again
// when the catalogue changes under the running server.

#include "ServerTestSupport.h"

#include "api/recipeRows.h"
#include "platform/postgres/PostgresPool.h"
#include "server/ConnectionPool.h"
#include "server/PostgresCatalogueStore.h"
#include "server/SqliteCatalogueStore.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

namespace {

using namespace server_test;
using namespace std::chrono_literals;

// Shortens the calls below: the endpoint's path on the running server, as the shared test support
// builds it.
std::string api(const std::string& endpoint)
{
    return RunningServer::api(endpoint);
}

// The catalogue as the test reads it beside a running server, on the
// server's own database.
class StoreBeside {
public:
    // Opens a store of the same kind as the server's, over connections of its own: a pool of two
    // on the server's database address, or the SQLite file in its data folder. What it reads comes
    // straight from the database, whether or not the server has noticed a change yet.
    explicit StoreBeside(const RunningServer& running)
    {
        if (running.backend() == Backend::postgres) {
            m_postgres = std::make_unique<platform::PostgresPool>(
                platform::PostgresPool::Options{.url = running.databaseUrl(), .size = 2});
            m_store = std::make_unique<server::PostgresCatalogueStore>(*m_postgres, std::chrono::hours(1));
        } else {
            m_sqlite = std::make_unique<server::ConnectionPool>(running.dataFolder() + "/" +
                                                                server::RecipeServer::databaseFileName);
            m_store = std::make_unique<server::SqliteCatalogueStore>(*m_sqlite);
        }
    }

    server::CatalogueStore* operator->() { return m_store.get(); }

private:
    // One of the two pools is set, the other stays null. The store is built on a reference to its
    // pool, so it is declared last: members are destroyed in reverse order, and the store must go
    // before the pool.
    std::unique_ptr<server::ConnectionPool> m_sqlite;
    std::unique_ptr<platform::PostgresPool> m_postgres;
    std::unique_ptr<server::CatalogueStore> m_store;
};

// Each test of this fixture runs once per backend, so what it expects has to hold on SQLite and on
// PostgreSQL alike.
class KeptAnswers : public testing::TestWithParam<Backend> {
protected:
    // Fresh options that carry just the backend under test; a test adds its own settings before it
    // starts the server.
    RunningServer::Options options() const
    {
        RunningServer::Options made;
        made.backend = GetParam();
        return made;
    }
};

INSTANTIATE_TEST_SUITE_P(Backends, KeptAnswers, testing::ValuesIn(bothBackends),
                         [](const testing::TestParamInfo<Backend>& info) { return nameOf(info.param); });

TEST_P(KeptAnswers, CarryATagAndAnswer304WhenTheClientHasIt)
{
    RunningServer running(options());
    httplib::Client client("127.0.0.1", running.server().port());
    // The request takes its headers as an argument, so that the very same question can be asked
    // with no tag, the right tag and a wrong one.
    struct Case {
        const char* what;
        std::function<httplib::Result(const httplib::Headers&)> request;
    };
    const std::vector<Case> cases = {
        {"categories", [&](const httplib::Headers& h) { return client.Get(api("/getRecipeCategories.php"), h); }},
        {"recipe list",
         [&](const httplib::Headers& h) {
             return client.Post(api("/getRecipesCatListOrder.php"), h, "id=1", "application/x-www-form-urlencoded");
         }},
        {"recipe details",
         [&](const httplib::Headers& h) {
             return client.Post(api("/getRecipeDetails.php"), h, "name=Smoked+Beef+Brisket",
                                "application/x-www-form-urlencoded");
         }},
        {"content page",
         [&](const httplib::Headers& h) {
             return client.Post(api("/getContent.php"), h, "page=TC", "application/x-www-form-urlencoded");
         }},
        {"picture",
         [&](const httplib::Headers& h) { return client.Get("/media/recipes/1/smoked-beef-brisket.jpg", h); }},
    };
    // Three rounds per case: a plain request that yields the tag, one that sends this tag back,
    // and one with a tag the server never gave. The last must bring the full body again, which
    // shows that the 304 comes from comparing tags and not from the mere presence of
    // If-None-Match.
    for (const Case& c : cases) {
        auto first = c.request({});
        ASSERT_TRUE(first) << c.what;
        ASSERT_EQ(first->status, 200) << c.what;
        const std::string tag = first->get_header_value("ETag");
        ASSERT_FALSE(tag.empty()) << c.what;
        auto again = c.request({{"If-None-Match", tag}});
        ASSERT_TRUE(again) << c.what;
        EXPECT_EQ(again->status, 304) << c.what;
        EXPECT_TRUE(again->body.empty()) << c.what;
        auto stale = c.request({{"If-None-Match", "\"something-else\""}});
        ASSERT_TRUE(stale) << c.what;
        EXPECT_EQ(stale->status, 200) << c.what;
        EXPECT_EQ(stale->body, first->body) << c.what;
    }
    auto picture = client.Get("/media/recipes/1/smoked-beef-brisket.jpg");
    ASSERT_TRUE(picture);
    // 86400 seconds are one day: 24 * 60 * 60. Any cache on the way may keep a picture that long
    // before it asks again.
    EXPECT_EQ(picture->get_header_value("Cache-Control"), "public, max-age=86400");
    // What is not among the kept answers is answered as before, untagged.
    auto unknown = client.Post(api("/getRecipeDetails.php"), "name=No+Such+Recipe", "application/x-www-form-urlencoded");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->body, "{}");
    EXPECT_FALSE(unknown->has_header("ETag"));
}

TEST_P(KeptAnswers, ListsAreWhatTheRecordWriterWrites)
{
    // Kept lists are put together from entries written once per recipe;
    // read and written again they must come out byte for byte.
    RunningServer running(options());
    // Counts what was compared, since a run over empty lists would match byte for byte and prove
    // nothing.
    std::size_t entries = 0;
    for (const char* endpoint : {"/getRecipesCatListOrder.php", "/getRecipesByTime.php"}) {
        for (int id = 1; id <= 12; ++id) {
            std::string body = running.postText(api(endpoint), {{"id", std::to_string(id)}});
            // The body is parsed into the record type and written out again. A field left out, put
            // in another order or escaped differently in the kept text makes the two strings
            // differ.
            auto list = readAnswer<brazzly::recipeRows>(body);
            ASSERT_TRUE(list.recipes.has_value()) << endpoint << " " << id;
            EXPECT_EQ(platform::writeRecord(list), body) << endpoint << " " << id;
            entries += list.recipes->size();
        }
    }
    // Twenty-four lists are read, two endpoints with ids 1 to 12. A recipe found in several of
    // them counts once for each.
    EXPECT_GT(entries, 40u);
}

TEST_P(KeptAnswers, AreMadeAgainWithinASecondWhenTheCatalogueChanges)
{
    RunningServer::Options settings = options();
    // On PostgreSQL only the change notification can make them in time.
    settings.adjust = [](server::ServerOptions& server) {
        // A check every 20 ms gives about fifty chances within the second allowed below, while the
        // fallback of an hour lies far beyond the test's five seconds of waiting.
        server.catalogueCheck = 20ms;
        server.catalogueFallbackCheck = std::chrono::hours(1);
    };
    RunningServer running(settings);
    auto details = [&] {
        return running.post(api("/getRecipeDetails.php"), {{"name", "Smoked Beef Brisket"}});
    };
    auto before = details();
    ASSERT_TRUE(before);
    // The old text has to be there first, or finding the new one later would not show a change.
    ASSERT_NE(before->body.find("The king of low and slow."), std::string::npos);

    ASSERT_TRUE(running.execute("UPDATE recipe SET synopsis = 'Rested overnight.' WHERE id = 1").ok());
    // The clock starts once the UPDATE has returned, so the time the database takes for the
    // statement is not held against the server.
    const auto edited = std::chrono::steady_clock::now();
    std::string body;
    // Asks every 10 ms and gives up after five seconds. The limit is wider than the second
    // demanded below, so a server that is merely late fails on the time alone, while one that
    // never changes also fails on the text and prints the last body it sent.
    for (auto until = edited + 5s; std::chrono::steady_clock::now() < until;) {
        body = details()->body;
        if (body.find("Rested overnight.") != std::string::npos)
            break;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - edited, 1s);
    EXPECT_NE(body.find("Rested overnight."), std::string::npos) << body;
    auto after = details();
    // The tag has to change with the text: a client that sent the old tag would otherwise be told
    // 304 and keep the old synopsis.
    EXPECT_NE(after->get_header_value("ETag"), before->get_header_value("ETag"));
    // A write to the user tables is no catalogue change.
    const auto version = running.server().api().catalogueVersion();
    ASSERT_EQ(running.postText(api("/updateShop.php"), {{"key", running.apiKey()}}), "success");
    EXPECT_EQ(running.server().api().catalogueVersion(), version);
}

// Runs SQL on the server's database and names the statement when it fails. ASSERT_TRUE needs a
// function that returns void, and it leaves this helper only: the calling test carries on after
// the failure is recorded.
void execute(const RunningServer& running, const std::string& sql)
{
    auto ran = running.execute(sql);
    ASSERT_TRUE(ran.ok()) << sql << ": " << (ran.ok() ? "" : ran.errorText());
}

// Adds recipe `id` without lines or categories.
std::string newRecipe(int id, const std::string& name)
{
    // The name is pasted between single quotes as it is, so it must not contain an apostrophe. The
    // statement ends without a semicolon, and callers add one before they append more. "desc" is
    // quoted because DESC is an SQL keyword.
    return "INSERT INTO recipe (id, name, synopsis, image, thumbnail, video, blogurl, preptime, prep_time, cooktime, "
           "cook_time, totaltime, total_time, serves, \"desc\") VALUES (" + std::to_string(id) + ", '" + name +
           "', 'New.', '/media/r.jpg', '/media/t.jpg', '', '', '5 mins', 5, '10 mins', 10, '15 mins', 15, '2', "
           "'Grill.')";
}

TEST_P(KeptAnswers, TheChangeLogNamesWhatAnEditTouched)
{
    RunningServer::Options settings = options();
    // The log stays while the test reads it: no check on SQLite, and
    // PostgreSQL keeps it for an hour whatever the server's checks do.
    settings.adjust = [](server::ServerOptions& server) {
        server.catalogueCheck = std::chrono::hours(1);
        server.catalogueFallbackCheck = std::chrono::hours(1);
    };
    RunningServer running(settings);
    StoreBeside store(running);
    // What the log should report for one piece of SQL: either that everything changed, or the ids
    // of the recipes and categories touched.
    struct Case {
        std::string sql;
        bool everything;
        std::vector<int> recipes;
        std::vector<int> categories;
    };
    // The cases run in order on one database and their edits stay, so a later case must not rely
    // on rows an earlier one removed, such as recipe 5. Recipe 6 is updated twice in one case and
    // still expected once, in ascending order: {6, 7}. The picture caption raises the version yet
    // names no recipe.
    const std::vector<Case> cases = {
        {"UPDATE recipe SET synopsis = 'Rested.' WHERE id = 1", false, {1}, {}},
        {"UPDATE recipe_line SET value = 9 WHERE recipe_id = 2", false, {2}, {}},
        {"INSERT INTO recipe_link (recipe_id, position, recipename) VALUES (3, 99, 'Smoked Beef Brisket')", false, {3}, {}},
        {"UPDATE category_recipe SET hidden = 1 WHERE recipe_id = 4", false, {4}, {}},
        {"DELETE FROM recipe_line WHERE recipe_id = 5; DELETE FROM recipe_link WHERE recipe_id = 5; "
         "DELETE FROM category_recipe WHERE recipe_id = 5; DELETE FROM recipe WHERE id = 5",
         false, {5}, {}},
        {"UPDATE recipe SET synopsis = 'a' WHERE id IN (6, 7); UPDATE recipe SET serves = '9' WHERE id = 6", false,
         {6, 7}, {}},
        {"UPDATE picture SET caption = 'AB'", false, {}, {}},
        // Changes the log cannot follow row by row.
        {newRecipe(800, "Kept Aside") + "; UPDATE recipe SET id = 900 WHERE id = 800", true, {}, {}},
        {"UPDATE ingredient SET name = 'salt' WHERE id = (SELECT MIN(id) FROM ingredient)", true, {}, {}},
        {"UPDATE recipe_category SET catorder = 9 WHERE id = 1", true, {}, {}},
        {"UPDATE catalogue_version SET version = version + 1", true, {}, {}},
    };
    for (const Case& c : cases) {
        // Each case asks for the changes since its own starting version, which keeps the entries
        // of earlier cases out of its result.
        auto before = store->version();
        ASSERT_TRUE(before);
        execute(running, c.sql);
        auto changes = store->changesSince(*before);
        ASSERT_TRUE(changes) << c.sql;
        EXPECT_GT(changes->version, *before) << c.sql;
        EXPECT_EQ(changes->everything, c.everything) << c.sql;
        // Once everything is to be made again the id lists are not compared.
        if (c.everything)
            continue;
        EXPECT_EQ(changes->recipes, c.recipes) << c.sql;
        // An edit of category_recipe also names the categories concerned. Which ones depends on
        // where the catalogue puts the recipe, so the test asks for at least one instead of fixed
        // ids.
        if (c.sql.find("category_recipe") == std::string::npos)
            EXPECT_EQ(changes->categories, c.categories) << c.sql;
        else
            EXPECT_FALSE(changes->categories.empty()) << c.sql;
    }
}

// Every catalogue answer, by what was asked.
std::map<std::string, std::string> everyAnswer(RunningServer& running, const std::set<std::string>& names)
{
    // The keys say what was asked, such as "time 3" or "search lamb", so two maps taken at
    // different moments can be compared entry by entry and a difference names its request. With n
    // names the map holds 33 + n answers: 2 single ones, 24 lists, 7 searches and the details.
    std::map<std::string, std::string> answers;
    answers["categories"] = running.get(api("/getRecipeCategories.php"))->body;
    answers["times"] = running.post(api("/getCookingTimes.php"), {})->body;
    for (int id = 1; id <= 12; ++id) {
        answers["category " + std::to_string(id)] =
            running.post(api("/getRecipesCatListOrder.php"), {{"id", std::to_string(id)}})->body;
        answers["time " + std::to_string(id)] =
            running.post(api("/getRecipesByTime.php"), {{"id", std::to_string(id)}})->body;
    }
    // Names may belong to recipes that are gone or renamed. They are asked for all the same, since
    // a leftover answer under an old name would be an error too.
    for (const std::string& name : names)
        answers["details " + name] = running.post(api("/getRecipeDetails.php"), {{"name", name}})->body;
    // Several of these words match what the edits below bring in: "renamed" the new names, "lamb"
    // the added recipe.
    for (const char* text : {"renamed", "chicken", "salt pepper", "ribs", "lamb", "smoked", "b"})
        answers["search " + std::string(text)] =
            running.post(api("/searchNameIngredient.php"), {{"ingredients", text}})->body;
    return answers;
}

std::set<std::string> recipeNamesIn(const RunningServer& running)
{
    // Reads the names from the database and not from the server, so they are current right after
    // an edit. A failed read gives an empty set.
    StoreBeside store(running);
    auto names = store->recipeNames();
    return names ? std::set<std::string>(names->begin(), names->end()) : std::set<std::string>{};
}

// After each edit the answers are collected twice: from the running server, which has amended what
// it kept, and after a restart, which makes them from the whole catalogue. Both maps must agree in
// every entry.
TEST_P(KeptAnswers, AfterAnEditAreThoseAWholeRebuildMakes)
{
    RunningServer::Options settings = options();
    // Picture addresses inside the answers begin with the public address. A fixed one keeps them
    // equal across restarts, so the comparison sees nothing but the catalogue.
    settings.publicUrl = "http://recipes.test";
    settings.adjust = [](server::ServerOptions& server) { server.catalogueCheck = 10ms; };
    RunningServer running(settings);
    // Edits add up from one step to the next, and the restart does not undo them. Each must alter
    // at least one of the answers collected, or the check for a visible difference fails.
    const std::vector<std::string> edits = {
        "UPDATE recipe SET synopsis = 'Rested overnight.' WHERE id = 1",
        "UPDATE recipe SET name = 'Renamed Ribs' WHERE id = 2",
        "UPDATE category_recipe SET hidden = 1 WHERE recipe_id = 3",
        "UPDATE recipe SET total_time = 5000, name = 'Renamed Slow Roast' WHERE id = 4",
        "DELETE FROM recipe_line WHERE recipe_id = 5 AND position = 0",
        newRecipe(500, "Lamb Chops") + ";"
        "INSERT INTO recipe_line SELECT 500, position, heading, item, value, valueDisplay, type, \"ignore\", "
        "optional, showname, showplural, ingorder FROM recipe_line WHERE recipe_id = 1;"
        "INSERT INTO category_recipe (category_id, recipe_id, position, recorder, hidden) VALUES (1, 500, -1, 0, 0)",
        "DELETE FROM category_recipe WHERE recipe_id = 6 AND category_id = "
        "(SELECT MIN(category_id) FROM category_recipe WHERE recipe_id = 6)",
        "DELETE FROM recipe_line WHERE recipe_id = 7; DELETE FROM recipe_link WHERE recipe_id = 7; "
        "DELETE FROM category_recipe WHERE recipe_id = 7; DELETE FROM recipe WHERE id = 7",
        "UPDATE ingredient SET name = 'Renamed salt' WHERE id = (SELECT item FROM recipe_line LIMIT 1)",
    };
    std::set<std::string> names = recipeNamesIn(running);
    auto previous = everyAnswer(running, names);
    // Stays open through all the restarts, as it has its own connections to the database.
    StoreBeside store(running);
    for (const std::string& edit : edits) {
        execute(running, edit);
        // The version the database holds after the edit is the one to wait for. Answers collected
        // before the server reports it could still be those from before the edit.
        auto version = store->version();
        ASSERT_TRUE(version);
        for (auto until = std::chrono::steady_clock::now() + 5s;
             running.server().api().catalogueVersion() != *version && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(running.server().api().catalogueVersion(), *version) << edit;
        // The set only grows. After the second edit, for example, both the former name of recipe 2
        // and "Renamed Ribs" are asked for.
        for (const std::string& name : recipeNamesIn(running))
            names.insert(name);
        auto amended = everyAnswer(running, names);
        EXPECT_NE(amended, previous) << edit << " does not show";
        running.restart();
        auto whole = everyAnswer(running, names);
        for (const auto& [what, body] : whole)
            EXPECT_EQ(amended[what], body) << edit << ": " << what;
        // The rebuilt answers become the starting point of the next edit.
        previous = std::move(whole);
    }
}

TEST(Development, TheMailOutboxIsNotServedWithoutTheFlag)
{
    RunningServer::Options options;
    options.development = false;
    RunningServer running(options);
    for (const char* path : {"/auth/outbox", "/auth/outbox.json"}) {
        auto answer = running.get(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 404) << path;
    }
    // Shows that the server is up and answers under /auth, so the 404s above concern the outbox
    // itself.
    EXPECT_EQ(running.get("/auth/health")->status, 200);
}

// A socket listening on 127.0.0.1 at a port of the system's choice; a
// server that tried to bind that port on every address would fail.
class TakenPort {
public:
    // Port 0, left by the zeroed address, lets the system choose, and getsockname reads the choice
    // back. If a step fails the port stays 0, which the test checks before it goes on.
    TakenPort() : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(m_fd, 1) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~TakenPort() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;
    int port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

TEST(Development, TheFlagIsRefusedOffLoopbackBeforeAnythingListens)
{
    TakenPort taken;
    ASSERT_NE(taken.port(), 0);
    // The IPv4 and IPv6 wildcards, which stand for all interfaces, and one ordinary address
    // outside loopback.
    for (const char* host : {"0.0.0.0", "::", "192.0.2.10"}) {
        SCOPED_TRACE(host);
        // A new folder for each host, so that "data" cannot exist from the round before.
        TemporaryFolder folder;
        server::RecipeServer::Settings settings;
        settings.options.host = host;
        settings.options.port = taken.port();
        settings.options.dataFolder = folder.pathOf("data");
        settings.options.catalogueFolder = sourceCatalogue();
        settings.options.development = true;
        settings.log = nullptr;
        auto started = server::RecipeServer::start(std::move(settings));
        ASSERT_FALSE(started.ok());
        // Not the taken port's failure: the check came before any bind,
        // before even the data folder.
        EXPECT_NE(started.errorText().find("only for loopback"), std::string::npos) << started.errorText();
        EXPECT_FALSE(std::filesystem::exists(folder.pathOf("data")));
    }
}

TEST(ServedNames, ARebindingPageCannotReachTheServer)
{
    RunningServer::Options options;
    options.publicUrl = "https://recipes.brazzly.example";
    RunningServer running(options);
    for (const auto& [host, status] : std::vector<std::pair<std::string, int>>{
             {"recipes.brazzly.example", 200}, {"127.0.0.1", 200}, {"rebound.attacker.example", 400}}) {
        httplib::Client client("127.0.0.1", running.server().port());
        auto answer = client.Get("/auth/outbox", {{"Host", host}});
        ASSERT_TRUE(answer) << host;
        EXPECT_EQ(answer->status, status) << host;
    }
}

} // namespace
