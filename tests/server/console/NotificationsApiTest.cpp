// The console's notification handlers over a running server: a send from
// the composer reaches a registered device with the recipe it opens, is
// kept in the history and audited; a refused draft sends nothing.

#include "tests/server/ServerTestSupport.h"

#include "server/SqliteCatalogueStore.h"
#include "server/console/NotificationsApi.h"
#include "server/console/SqliteNotificationHistory.h"
#include "server/push/PushService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using server::console::SentNotification;
using server_test::RunningServer;

// The arguments of one call to the audit callback, kept so that a test can compare them
// afterwards.
struct Audited {
    std::string editor, action, kind, id;
    json after;
};

class NotificationsApiTest : public testing::Test {
protected:
    // Builds the handlers directly instead of going through the console's routes, so no session is
    // needed. The pool opens the running server's own database and the push service is the
    // server's own, so a device registered over HTTP is reached by a send made through m_api.
    void SetUp() override
    {
        m_pool = std::make_unique<server::ConnectionPool>(m_server.server().databasePath());
        m_catalogue = std::make_unique<server::SqliteCatalogueStore>(*m_pool);
        m_history = std::make_unique<server::console::SqliteNotificationHistory>(*m_pool);
        // Makes sure the history's table is there before a handler reads or writes it.
        ASSERT_TRUE(m_history->prepare());
        m_api = std::make_unique<server::console::NotificationsApi>(server::console::NotificationsApi::Parts{
            .catalogue = *m_catalogue,
            .push = m_server.server().push(),
            .history = *m_history,
            .audit =
                [this](const std::string& editor, const std::string& action, const std::string& kind,
                       const std::string& id, const json& after) -> platform::Status {
                    // Records the call and answers success, so a send is never held up by auditing
                    // here. The fixed clock beside it lets a test compare the sent time exactly.
                    m_audited.push_back({editor, action, kind, id, after});
                    return {};
                },
            .clock = [] { return std::int64_t{1798977600}; },
        });
    }

    // Checks a reply's status, then gives its body as JSON. The body is printed on a mismatch, and
    // text that is not JSON gives a discarded value instead of an exception.
    json answer(const server::HttpReply& reply, int status)
    {
        EXPECT_EQ(reply.status, status) << reply.body;
        return json::parse(reply.body, nullptr, false);
    }

    // Registers a new device over HTTP and subscribes it to one topic. The token it returns is
    // what messagesOf() needs to read that device's messages.
    std::string device(const std::string& topic)
    {
        auto registered = m_server.post("/push/register", {});
        EXPECT_TRUE(registered && registered->status == 200);
        const std::string token = json::parse(registered->body).value("token", "");
        auto subscribed = m_server.post("/push/subscribe", {{"token", token}, {"topic", topic}});
        EXPECT_TRUE(subscribed && subscribed->status == 200);
        return token;
    }

    // Polls from 0, so it gives the device's messages from the first one on. A reply without a
    // list counts as no messages.
    json messagesOf(const std::string& token)
    {
        auto polled = m_server.post("/push/poll", {{"token", token}, {"after", "0"}, {"wait", "0"}});
        EXPECT_TRUE(polled && polled->status == 200);
        return json::parse(polled->body).value("messages", json::array());
    }

    // Members are destroyed in reverse order, so the server outlives the pool on its database, and
    // the handlers go before the history, catalogue and pool they were built over.
    RunningServer m_server;
    std::unique_ptr<server::ConnectionPool> m_pool;
    std::unique_ptr<server::SqliteCatalogueStore> m_catalogue;
    std::unique_ptr<server::console::SqliteNotificationHistory> m_history;
    std::unique_ptr<server::console::NotificationsApi> m_api;
    std::vector<Audited> m_audited;
};

TEST_F(NotificationsApiTest, ASendReachesTheTopicsDevicesWithTheRecipeAndIsKeptAndAudited)
{
    // Two devices on different topics: the send must count and reach the first and leave the
    // second alone.
    const std::string android = device("BZY_ANDROID");
    const std::string tester = device("Ardel_Testing");
    json sent = answer(m_api->send({{"title", "Brisket day"}, {"text", "Low and slow"}, {"topic", "BZY_ANDROID"},
                                    {"recipe", 1}},
                                   "editor@example.org"),
                       200)["sent"];
    EXPECT_EQ(sent["devices"], 1);
    // The draft held just the number 1. The name was looked up in the catalogue and is answered
    // with the entry.
    EXPECT_EQ(sent["recipeName"], "Smoked Beef Brisket");
    EXPECT_EQ(sent["sentBy"], "editor@example.org");

    json messages = messagesOf(android);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["notification"]["title"], "Brisket day");
    EXPECT_EQ(messages[0]["notification"]["body"], "Low and slow");
    EXPECT_EQ(messages[0]["data"], json::parse(R"([{"key":"recipe","value":"Smoked Beef Brisket"}])"));
    EXPECT_TRUE(messagesOf(tester).empty());

    json overview = answer(m_api->overview(), 200);
    ASSERT_EQ(overview["history"].size(), 1u);
    EXPECT_EQ(overview["history"][0]["title"], "Brisket day");
    EXPECT_EQ(overview["history"][0]["devices"], 1);
    // The value from the fixed clock in SetUp, which shows that the time comes from there and not
    // from the draft.
    EXPECT_EQ(overview["history"][0]["sentAt"], 1798977600);
    EXPECT_EQ(overview["topics"][0], json({{"topic", "BZY_ANDROID"}, {"devices", 1}}));

    ASSERT_EQ(m_audited.size(), 1u);
    EXPECT_EQ(m_audited[0].editor, "editor@example.org");
    EXPECT_EQ(m_audited[0].action, "send");
    EXPECT_EQ(m_audited[0].kind, "notification");
    // The audit entry carries the history's id as text, so the two records of one send can be
    // matched.
    EXPECT_EQ(m_audited[0].id, std::to_string(sent["id"].get<std::int64_t>()));
    EXPECT_EQ(m_audited[0].after["devices"], 1);
}

TEST_F(NotificationsApiTest, ARefusedDraftSendsNothingAndKeepsNothing)
{
    const std::string android = device("BZY_ANDROID");
    // Each body is paired with the field its error must name. The recipe is refused as an unknown
    // number, as text even when it reads "1", and as a negative. The last body is not an object at
    // all, and is answered like a draft without a title.
    const std::vector<std::pair<json, std::string>> refused = {
        {{{"title", "t"}, {"text", "x"}, {"topic", "BZY_ANDROID"}, {"recipe", 999999}}, "recipe"},
        {{{"title", "t"}, {"text", "x"}, {"topic", "BZY_ANDROID"}, {"recipe", "1"}}, "recipe"},
        {{{"title", "t"}, {"text", "x"}, {"topic", "BZY_ANDROID"}, {"recipe", -1}}, "recipe"},
        {{{"title", "t"}, {"text", "x"}, {"topic", "Someone_Elses"}}, "topic"},
        {{{"title", ""}, {"text", "x"}, {"topic", "BZY_ANDROID"}}, "title"},
        {json::array(), "title"},
    };
    for (const auto& [body, field] : refused) {
        json errors = answer(m_api->send(body, "editor@example.org"), 422)["errors"];
        EXPECT_TRUE(errors.contains(field)) << body.dump() << " -> " << errors.dump();
    }
    // The device, the history and the audit are checked separately, since a draft refused too late
    // could have touched one of them and not the others.
    EXPECT_TRUE(messagesOf(android).empty());
    EXPECT_TRUE(answer(m_api->overview(), 200)["history"].empty());
    EXPECT_TRUE(m_audited.empty());
}

TEST_F(NotificationsApiTest, ThePreviewShowsThePhonesDialogEvenForADraftWithFaults)
{
    json previewed = answer(m_api->preview({{"title", "Hi"}, {"text", "Ribs?"}, {"topic", "BZY_ANDROID"}, {"recipe", 1}}), 200);
    // With a recipe the dialog is a question, with a button that leads there. Without one, as in
    // the draft further down, it is a plain alert.
    EXPECT_EQ(previewed["preview"]["kind"], "question");
    EXPECT_EQ(previewed["preview"]["heading"], "Hello from Brazzly");
    EXPECT_EQ(previewed["preview"]["buttons"], json({"Go to Recipe", "Close"}));
    EXPECT_EQ(previewed["preview"]["recipe"], "Smoked Beef Brisket");
    EXPECT_TRUE(previewed["errors"].empty());

    // Faults do not change the status: the reply is still 200 and holds both the dialog and the
    // errors, so an editor can see the preview while still writing. The same draft given to send()
    // would be a 422.
    json faulty = answer(m_api->preview({{"title", ""}, {"text", "Sale"}, {"topic", "nope"}}), 200);
    EXPECT_EQ(faulty["preview"]["kind"], "alert");
    EXPECT_TRUE(faulty["errors"].contains("title"));
    EXPECT_TRUE(faulty["errors"].contains("topic"));
}

// A history whose database is away.
class AwayHistory : public server::console::NotificationHistory {
public:
    // Fails on writing as well as on reading, so the one class serves both halves of the test
    // below.
    platform::Result<std::int64_t> add(const SentNotification&) override
    {
        return platform::makeUnavailable("the database is away");
    }
    platform::Result<std::vector<SentNotification>> latest(std::size_t) override
    {
        return platform::makeUnavailable("the database is away");
    }
};

TEST_F(NotificationsApiTest, AHistoryThatIsAwayAnswers503AndASendItCannotKeepSaysItWentOut)
{
    AwayHistory away;
    server::console::NotificationsApi api({.catalogue = *m_catalogue,
                                           .push = m_server.server().push(),
                                           .history = away,
                                           .audit = nullptr,
                                           .clock = [] { return std::int64_t{0}; }});
    // Reading can be repeated without harm, so the reply is a 503 that invites a retry.
    auto overview = api.overview();
    EXPECT_EQ(overview.status, 503);
    EXPECT_NE(std::find_if(overview.headers.begin(), overview.headers.end(),
                           [](const auto& header) { return header.first == "Retry-After"; }),
              overview.headers.end());

    const std::string android = device("BZY_ANDROID");
    // The push goes out before the entry is written, because the entry holds the number of devices
    // reached. When the write then fails the message cannot be called back, so the body has to say
    // that it was sent.
    auto sent = api.send({{"title", "t"}, {"text", "x"}, {"topic", "BZY_ANDROID"}}, "editor@example.org");
    EXPECT_EQ(sent.status, 500) << "no Retry-After: sending again would send twice";
    EXPECT_NE(sent.body.find("Sent to 1 devices"), std::string::npos) << sent.body;
    EXPECT_NE(sent.body.find("Do not send it again"), std::string::npos) << sent.body;
    // The message did arrive, once, although the reply was an error.
    EXPECT_EQ(messagesOf(android).size(), 1u);
}

TEST_F(NotificationsApiTest, TheChooserListsTheRecipesReadersSeeByName)
{
    json recipes = answer(m_api->recipes(), 200)["recipes"];
    // More than a handful, so that the check of the order below means something.
    ASSERT_GT(recipes.size(), 5u);
    // Compares the names as JSON strings, byte by byte, so capitals sort before small letters.
    EXPECT_TRUE(std::is_sorted(recipes.begin(), recipes.end(),
                               [](const json& a, const json& b) { return a["name"] < b["name"]; }));
    // Matches the whole object, so an entry must hold the id and the name and nothing else.
    EXPECT_NE(std::find(recipes.begin(), recipes.end(), json({{"id", 1}, {"name", "Smoked Beef Brisket"}})),
              recipes.end());
}

} // namespace
