// The notification and insight routes of the console over real HTTP, on
// both back-ends: a send reaches a device and is kept and audited, and a
// count the app reports shows in the figures and the CSV.

#include "../ServerTestSupport.h"

#include "platform/postgres/PostgresConnection.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace server_test;
using nlohmann::json;

// The same address signs up, is granted the editor role and opens the session, and later has to
// appear as the sender in the history.
const std::string editorEmail = "editor@example.org";
const std::string password = "hickory-smoke-42";

class NotificationInsightRoutes : public testing::TestWithParam<Backend> {
protected:
    // The order matters: the client needs the port of a running server, and signIn() needs the
    // client.
    void SetUp() override
    {
        RunningServer::Options options;
        options.backend = GetParam();
        running = std::make_unique<RunningServer>(std::move(options));
        client = std::make_unique<httplib::Client>("127.0.0.1", running->server().port());
        signIn();
    }

    // Makes an account through the app's route, grants it the editor role, then opens a console
    // session with the same password. The cookie and token of that session end up in headers,
    // which the tests pass to the console routes.
    void signIn()
    {
        auto made = client->Post("/auth/signUp", json{{"email", editorEmail}, {"password", password}}.dump(),
                                 "application/json");
        ASSERT_TRUE(made && made->status == 200);
        server::RecipeServer::Settings settings;
        // The role change is not made over HTTP. It opens the data by its own settings, so these
        // must point at the folder and database the running server uses, or the grant would land
        // elsewhere.
        settings.options.dataFolder = running->dataFolder();
        settings.options.catalogueFolder = sourceCatalogue();
        // The URL is empty when the server runs on SQLite, and the data folder alone is then
        // enough.
        if (!running->databaseUrl().empty()) {
            settings.options.database = running->databaseUrl();
            settings.options.mailQueueKeyFile = sharedMailKeyFile();
        }
        settings.options.grantEditor = editorEmail;
        auto granted = server::RecipeServer::changeEditorRole(std::move(settings));
        ASSERT_TRUE(granted) << granted.errorText();
        auto session = client->Post("/console/api/session",
                                    json{{"email", editorEmail}, {"password", password}}.dump(), "application/json");
        ASSERT_TRUE(session && session->status == 200);
        // Set-Cookie carries attributes after the first semicolon, while a request's Cookie header
        // takes just the name=value pair before it. Without a semicolon, find() gives npos and
        // substr() keeps the whole text.
        const std::string cookie = session->get_header_value("Set-Cookie");
        headers = {{"Cookie", cookie.substr(0, cookie.find(';'))},
                   {"X-CSRF-Token", json::parse(session->body)["csrfToken"].get<std::string>()}};
    }

    // Reads a console route as the signed-in editor and checks the status, printing the path and
    // body when it differs. A body that is not JSON gives a discarded value instead of an
    // exception, so a test fails on its expectations and not on a throw.
    json getJson(const std::string& path, int status = 200)
    {
        auto answer = client->Get(path, headers);
        EXPECT_TRUE(answer);
        // EXPECT_TRUE lets the function run on, so a missing answer has to leave here before it is
        // dereferenced.
        if (!answer)
            return nullptr;
        EXPECT_EQ(answer->status, status) << path << ": " << answer->body;
        return json::parse(answer->body, nullptr, false);
    }

    std::unique_ptr<RunningServer> running;
    std::unique_ptr<httplib::Client> client;
    // Holds both the session cookie and the CSRF token. A request sent without it counts as signed
    // out.
    httplib::Headers headers;
};

INSTANTIATE_TEST_SUITE_P(Backends, NotificationInsightRoutes, testing::ValuesIn(bothBackends),
                         backendName<testing::TestParamInfo<Backend>>);

TEST_P(NotificationInsightRoutes, ASendReachesADeviceAndIsKeptAndAudited)
{
    // The device subscribes before the send, since the send is expected to count it and reach it.
    const std::string token = json::parse(running->post("/push/register", {})->body).value("token", "");
    ASSERT_EQ(running->post("/push/subscribe", {{"token", token}, {"topic", "BZY_ANDROID"}})->status, 200);

    // Recipe 1 in the source catalogue is "Smoked Beef Brisket". The editor sends the number, and
    // both the device and the history get the name.
    const json draft = {{"title", "Brisket day"}, {"text", "Low and slow"}, {"topic", "BZY_ANDROID"}, {"recipe", 1}};
    auto sent = client->Post("/console/api/notifications", headers, draft.dump(), "application/json");
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 200) << sent->body;
    EXPECT_EQ(json::parse(sent->body)["sent"]["devices"], 1);

    auto polled = running->post("/push/poll", {{"token", token}, {"after", "0"}, {"wait", "0"}});
    ASSERT_TRUE(polled);
    const json messages = json::parse(polled->body)["messages"];
    ASSERT_EQ(messages.size(), 1u);
    // The phone receives its data as a list of key and value pairs, not as one object.
    EXPECT_EQ(messages[0]["data"], json::parse(R"([{"key":"recipe","value":"Smoked Beef Brisket"}])"));

    const json history = getJson("/console/api/notifications")["history"];
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]["sentBy"], editorEmail);
    EXPECT_EQ(history[0]["recipeName"], "Smoked Beef Brisket");
    if (!running->databaseUrl().empty()) {
        // Kept in the shared database, where every instance reads it.
        auto connection = platform::PostgresConnection::open(running->databaseUrl());
        ASSERT_TRUE(connection) << connection.errorText();
        auto rows = connection->execute("SELECT count(*) FROM console_notification");
        ASSERT_TRUE(rows) << rows.errorText();
        EXPECT_EQ(rows->integer(0, 0), 1);
    }
    const json audit = getJson("/console/api/audit?kind=notification");
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0]["action"], "send");

    // A change without the page's token is refused and sends nothing.
    httplib::Headers noToken = {{"Cookie", headers.find("Cookie")->second}};
    auto refused = client->Post("/console/api/notifications", noToken, draft.dump(), "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    // Asking for messages after 1 passes over the first send, so a message here would have come
    // from the refused one. The history must still hold its single entry too.
    polled = running->post("/push/poll", {{"token", token}, {"after", "1"}, {"wait", "0"}});
    EXPECT_TRUE(json::parse(polled->body)["messages"].empty());
    EXPECT_EQ(getJson("/console/api/notifications")["history"].size(), 1u);
}

TEST_P(NotificationInsightRoutes, AReportedCountShowsInTheFiguresAndTheCsv)
{
    ASSERT_EQ(running->postText(RunningServer::api("/updateIngredientAdded.php"), {{"id", "101"}}), "success");
    // The server's test clock says 2024-03-15.
    const json figures = getJson("/console/api/insight?from=2024-03-15&to=2024-03-15");
    // One report for ingredient 101 on that day gives one row with a count of 1.
    ASSERT_EQ(figures["ingredients"].size(), 1u);
    EXPECT_EQ(figures["ingredients"][0]["item"], 101);
    EXPECT_EQ(figures["ingredients"][0]["added"], 1);

    auto csv = client->Get("/console/api/insight-csv/ingredients?from=2024-03-15&to=2024-03-15", headers);
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->status, 200);
    EXPECT_EQ(csv->get_header_value("Cache-Control"), "no-store");
    // The leading line break ties the match to the start of a row below the heading, so the date
    // and the item must be its first two columns.
    EXPECT_NE(csv->body.find("\r\n2024-03-15,101,"), std::string::npos) << csv->body;
    auto chart = client->Get("/console/api/insight-charts/visits?from=2024-03-15&to=2024-03-15", headers);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->get_header_value("Content-Type"), "image/svg+xml");

    // The range ends before it starts, so it is refused as invalid input and not answered with
    // empty figures.
    getJson("/console/api/insight?from=2024-03-15&to=2024-03-01", 422);
    // Sent without headers, so neither cookie nor token goes along.
    EXPECT_EQ(client->Get("/console/api/insight")->status, 403) << "no session, no figures";
}

} // namespace
