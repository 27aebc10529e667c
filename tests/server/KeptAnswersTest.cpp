// The catalogue's answers and the pictures as a proxy or a phone caches
// them: tagged, answered 304 when the tag is already held, and made again
// when the catalogue changes under the running server.

#include "ServerTestSupport.h"

#include "platform/sqlite/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace server_test;
using namespace std::chrono_literals;

std::string api(const std::string& endpoint)
{
    return RunningServer::api(endpoint);
}

TEST(KeptAnswers, CarryATagAndAnswer304WhenTheClientHasIt)
{
    RunningServer running;
    httplib::Client client("127.0.0.1", running.server().port());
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
    EXPECT_EQ(picture->get_header_value("Cache-Control"), "public, max-age=86400");
    // What is not among the kept answers is answered as before, untagged.
    auto unknown = client.Post(api("/getRecipeDetails.php"), "name=No+Such+Recipe", "application/x-www-form-urlencoded");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->body, "{}");
    EXPECT_FALSE(unknown->has_header("ETag"));
}

TEST(KeptAnswers, AreMadeAgainWhenTheCatalogueChanges)
{
    RunningServer::Options options;
    options.adjust = [](server::ServerOptions& settings) { settings.catalogueCheck = 20ms; };
    RunningServer running(options);
    auto details = [&] {
        return running.post(api("/getRecipeDetails.php"), {{"name", "Smoked Beef Brisket"}});
    };
    auto before = details();
    ASSERT_TRUE(before);
    ASSERT_NE(before->body.find("The king of low and slow."), std::string::npos);

    {
        auto database = platform::SqliteDatabase::open(running.server().databasePath());
        ASSERT_TRUE(database);
        ASSERT_TRUE(database->exec("UPDATE recipe SET synopsis = 'Rested overnight.' WHERE id = 1").ok());
    }
    std::string body;
    for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
        body = details()->body;
        if (body.find("Rested overnight.") != std::string::npos)
            break;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_NE(body.find("Rested overnight."), std::string::npos) << body;
    auto after = details();
    EXPECT_NE(after->get_header_value("ETag"), before->get_header_value("ETag"));
    // A write to the user tables is no catalogue change.
    const auto version = running.server().api().catalogueVersion();
    ASSERT_EQ(running.postText(api("/updateShop.php"), {{"key", running.apiKey()}}), "success");
    EXPECT_EQ(running.server().api().catalogueVersion(), version);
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
    EXPECT_EQ(running.get("/auth/health")->status, 200);
}

// A socket listening on 127.0.0.1 at a port of the system's choice; a
// server that tried to bind that port on every address would fail.
class TakenPort {
public:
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
    for (const char* host : {"0.0.0.0", "::", "192.0.2.10"}) {
        SCOPED_TRACE(host);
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
