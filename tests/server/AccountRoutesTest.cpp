// The account service answers inside brazzly-server, beside the recipe API,
// and the recipe API still answers around it.

#include "ServerTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace server_test;

TEST(AccountRoutes, AnswerInsideTheRecipeServer)
{
    RunningServer server;

    auto health = server.get("/auth/health");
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

} // namespace
