// The console's insight handlers over a running server: counts the app
// reports show in the figures, the charts and the CSV downloads.

#include "tests/server/ServerTestSupport.h"

#include "server/console/InsightApi.h"
#include "server/push/PushService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using server_test::RunningServer;

// 2024-03-20 12:00 UTC; the server's own clock says 2024-03-15 12:30.
constexpr std::int64_t consoleNow = 1710936000;

// Posts go through the running server and are read back through an InsightApi built on the same
// user and push stores. The two clocks differ on purpose: what is posted is dated 2024-03-15,
// while the console's today is 2024-03-20, so a period can be chosen that leaves the posts out.
class InsightApiTest : public testing::Test {
protected:
    InsightApiTest()
        : m_api({.users = m_server.server().users(), .push = m_server.server().push(), .clock = [] {
                     return consoleNow;
                 }})
    {
    }

    // Empty ends ask for the unchosen period. A body that is not JSON gives a discarded value
    // instead of an exception, so the failure shows in the caller's checks.
    json figures(std::string_view from = {}, std::string_view to = {})
    {
        auto reply = m_api.figures(from, to);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return json::parse(reply.body, nullptr, false);
    }

    // Must stay declared before m_api: members are built in this order, and m_api's initialiser
    // takes its stores from the server.
    RunningServer m_server;
    server::console::InsightApi m_api;
};

TEST_F(InsightApiTest, ReportedCountsShowInTheFiguresChartsAndCsv)
{
    for (const char* item : {"101", "101", "305"})
        ASSERT_EQ(m_server.postText("/api/updateIngredientAdded.php", {{"id", item}}), "success");
    // This one call is the single visit expected further down.
    ASSERT_EQ(m_server.postText("/api/updateShop.php", {{"key", m_server.apiKey()}}), "success");

    // The unchosen period is the last 30 days up to the console's today.
    json all = figures();
    EXPECT_EQ(all["period"], json({{"from", "2024-02-20"}, {"to", "2024-03-20"}, {"days", 30}}));
    // Three posts for two items: 101 has 2, 305 has 1, and the day as a whole has 3.
    ASSERT_EQ(all["ingredients"].size(), 2u);
    EXPECT_EQ(all["ingredients"][0]["item"], 101);
    EXPECT_EQ(all["ingredients"][0]["added"], 2);
    EXPECT_FALSE(all["ingredients"][0]["name"].get<std::string>().empty());
    EXPECT_EQ(all["ingredientDays"].size(), 30u);
    // Index 0 is 2024-02-20. As 2024 is a leap year, February 29 is index 9, March 1 is 10 and
    // March 15 is 24.
    EXPECT_EQ(all["ingredientDays"][24], json({{"day", "2024-03-15"}, {"count", 3}}));
    EXPECT_EQ(all["visits"][24], json({{"day", "2024-03-15"}, {"count", 1}}));

    EXPECT_TRUE(figures("2024-03-16", "2024-03-20")["ingredients"].empty()) << "outside the period";

    auto csv = m_api.csv("ingredients", "2024-03-15", "2024-03-15");
    EXPECT_EQ(csv.status, 200);
    EXPECT_EQ(csv.contentType, "text/csv; charset=utf-8");
    // The row is checked from both ends, since the ingredient's name between them comes from the
    // server's data and is not fixed here.
    EXPECT_NE(csv.body.find("\r\n2024-03-15,101,"), std::string::npos) << csv.body;
    EXPECT_NE(csv.body.find(",2\r\n"), std::string::npos) << csv.body;
    ASSERT_FALSE(csv.headers.empty());
    EXPECT_EQ(csv.headers[0].second, "attachment; filename=\"brazzly-ingredients-2024-03-15-to-2024-03-15.csv\"");
    // A day without visits still gets its row, with 0.
    EXPECT_EQ(m_api.csv("visits", "2024-03-14", "2024-03-15").body, "day,visits\r\n2024-03-14,0\r\n2024-03-15,1\r\n");

    auto chart = m_api.chart("ingredients", "2024-03-14", "2024-03-15");
    EXPECT_EQ(chart.status, 200);
    EXPECT_EQ(chart.contentType, "image/svg+xml");
    // The chart adds the ingredients of a day together: 2 + 1.
    EXPECT_NE(chart.body.find("<title>2024-03-15: 3</title>"), std::string::npos);
}

TEST_F(InsightApiTest, SurveysAndDevicesAreInTheFiguresAndTheirCsv)
{
    // The comment starts like a formula to show where it is changed: the JSON figures return it as
    // typed, and only the CSV puts an apostrophe before it.
    ASSERT_EQ(m_server.postText("/api/editSurvey.php", {{"key", m_server.apiKey()}, {"userid", "u1"},
                                                        {"comment", "=HYPERLINK(\"x\")"}, {"recipes", "5"},
                                                        {"shoppinglist", "0"}, {"easeofuse", "3"}, {"layout", "1"},
                                                        {"price", "2"}}),
              "success");
    auto registered = m_server.post("/push/register", {});
    ASSERT_TRUE(registered);
    // Subscribing needs the token that registering hands out, so the order of these two posts
    // matters.
    const std::string token = json::parse(registered->body).value("token", "");
    ASSERT_TRUE(m_server.post("/push/subscribe", {{"token", token}, {"topic", "BZY_ANDROID"}}));

    json all = figures();
    EXPECT_EQ(all["surveys"]["answers"], 1);
    EXPECT_EQ(all["surveys"]["undated"], 0);
    EXPECT_EQ(all["surveys"]["aspects"][0]["name"], "recipes");
    // `stars` is indexed by the rating itself, so index 5 holds the answers with five stars.
    EXPECT_EQ(all["surveys"]["aspects"][0]["stars"][5], 1);
    EXPECT_EQ(all["surveys"]["comments"][0]["comment"], "=HYPERLINK(\"x\")");
    EXPECT_EQ(all["devices"], json::parse(R"([{"topic":"BZY_ANDROID","devices":1}])"));

    EXPECT_EQ(m_api.csv("surveys", "", "").body,
              "saved,userid,recipes,shoppinglist,easeofuse,layout,price,comment\r\n"
              "2024-03-15,u1,5,0,3,1,2,\"'=HYPERLINK(\"\"x\"\")\"\r\n");
    EXPECT_EQ(figures("2024-03-16", "2024-03-20")["surveys"]["answers"], 0) << "saved before the period";
    EXPECT_EQ(m_api.csv("devices", "", "").body, "topic,devices\r\nBZY_ANDROID,1\r\n");
}

// A period that cannot be used gives 422, a table name that is not known gives 404. The second
// period spans 426 days, and the path-like name is refused as any other unknown one.
TEST_F(InsightApiTest, ABadPeriodOrAnUnknownTableIsRefused)
{
    EXPECT_EQ(m_api.figures("2024-03-20", "2024-03-01").status, 422);
    EXPECT_EQ(m_api.figures("2023-01-01", "2024-03-01").status, 422) << "longer than a year";
    EXPECT_EQ(m_api.chart("visits", "yesterday", "today").status, 422);
    EXPECT_EQ(m_api.csv("accounts", "", "").status, 404);
    EXPECT_EQ(m_api.chart("../etc", "", "").status, 404);
}

} // namespace
