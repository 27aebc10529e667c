// Recipe links coming in: a link's "id" waits for the start-up login check
// or opens its recipe at once, and a link without one changes nothing.

#include "tests/support/app/AppHarness.h"

#include "accounts/cloudManager.h"
#include "app/dinevoManager.h"
#include "messaging/DeepLinkManager.h"
#include "platform/links/DeepLinkService.h"

#include <gtest/gtest.h>

#include <string>

namespace brazzly {
namespace {

// The two tests that open a link during a signed-in start rely on this user being seeded before
// the app starts.
bz_user verifiedUser()
{
    return bz_user{"uid-1", "Sam", "sam@example.org", "AB1 2CD", "0123", 1, 1, "202401021530"};
}

class DeepLinks : public ::testing::Test {
protected:
    // Only prepares state and never starts the app, because some tests must set a link or a
    // setting before start().
    void SetUp() override
    {
        app.markOnboardingSeen();
        app.seedUser(verifiedUser());
        app.backend().on("/getRecipeName.php").reply("Smoky Ribs");
    }

    // Counts the name requests so far. A link that opens its recipe asks for the name by id first,
    // so this count shows whether a link was acted on.
    std::size_t nameLookups() { return app.backend().requestsTo("/getRecipeName.php").size(); }
    // Reads the newest name request, so call it only once nameLookups() is above zero: back() on
    // an empty list is undefined.
    std::string lookedUpId() { return app.backend().requestsTo("/getRecipeName.php").back().field("id").value_or(""); }

    AppHarness app;
};

TEST_F(DeepLinks, ALinkThatStartsTheAppOpensItsRecipeInsteadOfTheCategories)
{
    // The link has to be in place before start(), since this test is about a link that launches
    // the app.
    app.openWithLink("https://links.example/Social/Brazzly?id=34");
    app.start();
    ASSERT_TRUE(app.stepUntil([this] { return nameLookups() == 1; }, 30));

    EXPECT_EQ(lookedUpId(), "34");
    // The waiting id must be gone once its lookup is sent, otherwise a later login check could
    // open the same recipe again.
    EXPECT_TRUE(cloudManager::instance->dynamicLinkRecipeName.empty());
    ASSERT_TRUE(app.stepUntil([this] { return !app.backend().requestsTo("/getRecipeDetails.php").empty(); }, 30));
    // The details are asked for by the name the backend gave for id 34, which proves the two
    // requests are chained.
    EXPECT_EQ(app.backend().requestsTo("/getRecipeDetails.php")[0].field("name"), "Smoky Ribs");
    EXPECT_TRUE(app.backend().requestsTo("/getRecipeCategories.php").empty());
}

TEST_F(DeepLinks, ALinkWhileSignedInOpensAtOnceAndOneWithoutAnIdChangesNothing)
{
    app.start();
    ASSERT_TRUE(app.stepUntil([this] { return app.manager().isLoggedIn; }, 30));
    app.step(2);

    // This link has a query but its key is "recipe", not "id", so neither a lookup nor a waiting
    // id may result.
    app.app().links().deliver("https://links.example/Social/Brazzly?recipe=34");
    app.step(2);
    EXPECT_EQ(nameLookups(), 0u);
    EXPECT_TRUE(cloudManager::instance->dynamicLinkRecipeName.empty());

    app.app().links().deliver("https://links.example/Social/Brazzly?id=12");
    ASSERT_TRUE(app.stepUntil([this] { return nameLookups() == 1; }, 10));
    EXPECT_EQ(lookedUpId(), "12");
}

TEST_F(DeepLinks, WithoutAVerifiedUserTheIdWaitsForTheLoginCheck)
{
    app.start();
    app.step(3);
    // Cleared by hand after the start has settled, so the next link meets an app without a
    // signed-in user.
    app.manager().isLoggedIn = false;

    app.app().links().deliver("https://links.example/Social/Brazzly?id=7");
    app.step(2);
    EXPECT_EQ(nameLookups(), 0u);
    EXPECT_EQ(cloudManager::instance->dynamicLinkRecipeName, "7");

    // A newer link replaces the waiting one; the check opens it.
    app.app().links().deliver("https://links.example/Social/Brazzly?id=8");
    app.step(2);
    EXPECT_EQ(cloudManager::instance->dynamicLinkRecipeName, "8");
    // Called directly to stand for the start-up check. Only id 8 is looked up, because it
    // overwrote 7 while both were waiting.
    app.manager().CheckLoginAfterStart();
    ASSERT_TRUE(app.stepUntil([this] { return nameLookups() == 1; }, 10));
    EXPECT_EQ(lookedUpId(), "8");
}

TEST_F(DeepLinks, TheTestLinkSettingOpensRecipe34AtStart)
{
    // Must be set before start(), as no link is delivered here and the setting alone has to cause
    // the lookup.
    app.settings().testLink = true;
    app.start();
    ASSERT_TRUE(app.stepUntil([this] { return nameLookups() >= 1; }, 30));
    EXPECT_EQ(app.backend().requestsTo("/getRecipeName.php").front().field("id").value_or(""), "34");
}

TEST_F(DeepLinks, ALinkAsOneTextNeedsExactlyOneQueryWithSomethingBesidesId)
{
    app.start();
    app.step(3);
    // Each url here is one that must be refused: no query, an empty query, two question marks, or
    // an id with no value.
    struct Case {
        const char* url;
        const char* waiting; // what dynamicLinkRecipeName holds after it
    };
    const Case cases[] = {
        {"https://links.example/Social/Brazzly", ""},
        {"https://links.example/Social/Brazzly?", ""},
        {"https://links.example/a?id=1?id=2", ""},
        {"https://links.example/Social/Brazzly?id=", ""},
    };
    for (const Case& c : cases) {
        // Emptied before each case so that a value left by one url cannot be mistaken for the
        // result of the next.
        cloudManager::instance->dynamicLinkRecipeName.clear();
        DeepLinkManager::Instance->onDeepLinkActivated(c.url);
        // The url is kept even when it is refused, so deeplinkURL says nothing about whether a
        // recipe was opened.
        EXPECT_EQ(DeepLinkManager::Instance->deeplinkURL, c.url);
        EXPECT_EQ(cloudManager::instance->dynamicLinkRecipeName, c.waiting) << c.url;
    }
    EXPECT_EQ(nameLookups(), 0u);

    // A well-formed link after the refused ones shows that they left nothing behind that blocks
    // it, and that the zero count above was not due to a dead path.
    DeepLinkManager::Instance->onDeepLinkActivated("https://links.example/Social/Brazzly?id=21");
    ASSERT_TRUE(app.stepUntil([this] { return nameLookups() == 1; }, 10));
    EXPECT_EQ(lookedUpId(), "21");
}

} // namespace
} // namespace brazzly
