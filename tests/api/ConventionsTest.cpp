/*
 * Checks the rules that the app's server requests, alerts and focus handling share. The fixture
 * starts the whole app on a harness with a scripted server; a test scripts an answer, starts a
 * client sequence or an app event, steps the frames and then looks at the recorded requests,
 * dialogs and log. Sequences move on as frames are stepped, so answers and flags have to be in
 * place before the step that uses them. The AnswerRecords tests at the end need no app: they hand
 * text straight to readRecord and look at what was filled in or refused.
 */
#include "tests/support/app/AppHarness.h"

#include "accounts/cloudManager.h"
#include "api/appUser.h"
#include "api/contentRows.h"
#include "api/dvDatabseManager.h"
#include "api/recipeDetailsRows.h"
#include "api/recipeRows.h"
#include "api/surveyMap.h"
#include "app/dinevoManager.h"
#include "browse/CellLayoutPool.h"
#include "platform/dialogs/Dialog.h"
#include "platform/json/JsonRecord.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"
#include "store/dvLocalDatabase.h"

#include <gtest/gtest.h>

#include <functional>

namespace brazzly {
namespace {

// The tests compare this text whole, so a changed space or full stop in the app's alert fails
// them. The two literals join into one string, and the space after "and" is what separates the
// words there.
const char* const noInternetMessage =
    "We can't detect an internet connection. The app needs this to access all our recipes. Please connect and "
    "try again.";

// GoogleTest builds a new fixture object for each test, so the harness, its dialog history and its
// server script are not carried from one test to the next.
class Conventions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Onboarding has to be marked before the start so that the app comes up past it. The
        // requests sent while starting are dropped at the end, which lets the tests count only
        // their own.
        app.markOnboardingSeen();
        app.start();
        app.step(2);
        app.backend().clearRequests();
    }

    // Runs a request to its end: it steps until no client sequence is left running, with 30 as the
    // limit, so the caller can check final state without knowing how many frames the request
    // takes.
    void run(platform::Sequence request)
    {
        app.client().startSequence(std::move(request));
        // A failed ASSERT returns from this helper only. The calling test goes on with its own
        // checks after it.
        ASSERT_TRUE(app.stepUntil([&] { return app.client().runningSequenceCount() == 0; }, 30));
    }

    AppHarness app;
};

TEST_F(Conventions, TheTwoStandardAlertsReadExactly)
{
    // The order matters for the indexes below: the first report is made online and gives
    // dialogs[0], and the two made offline, one through the client and one through the manager,
    // give dialogs[1] and dialogs[2].
    app.client().DatabaseError("Recipes");
    app.setOnline(false);
    app.client().DatabaseError("Recipes");
    app.manager().noInternet();

    const auto& dialogs = app.dialogHistory();
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[0].title, "Recipes");
    EXPECT_EQ(dialogs[0].message, "Oops!  It appears that our database is sleeping on the job. Please try again.");
    EXPECT_EQ(dialogs[0].buttons, std::vector<std::string>{"Ok"});
    EXPECT_EQ(dialogs[0].kind, platform::DialogKind::Alert);
    // Offline, the server failure is reported as the missing connection.
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(dialogs[i].title, "No Internet Connection");
        EXPECT_EQ(dialogs[i].message, noInternetMessage);
        EXPECT_EQ(dialogs[i].buttons, std::vector<std::string>{"Ok"});
    }
}

// Leaving the app swaps the button label from "Close" to "Done" and hides the search button, and
// coming back undoes both. With a connection the return raises no alert.
TEST_F(Conventions, FocusLossHidesTheSearchButtonAndReturnChecksTheConnection)
{
    platform::ui::SceneObject* search = app.client()._searchBTN;
    platform::ui::Text* close = app.client()._closeBtnTXT;
    ASSERT_NE(search, nullptr);
    ASSERT_NE(close, nullptr);

    app.loseFocus();
    EXPECT_FALSE(search->isActiveSelf());
    EXPECT_EQ(close->text(), "Done");
    EXPECT_FALSE(app.client().openenedPopup);

    // Set while the app is out of focus, so that the false expected after the return can only come
    // from the return handling itself.
    cloudManager::instance->justsignedup = true;
    app.regainFocus();
    EXPECT_TRUE(search->isActiveSelf());
    EXPECT_EQ(close->text(), "Close");
    EXPECT_FALSE(cloudManager::instance->justsignedup);
    EXPECT_TRUE(app.dialogHistory().empty());
}

// A focus loss while the keyboard is showing is remembered in openenedPopup, and the next return
// uses up that mark instead of checking the connection. Being offline makes a wrongly run check
// visible as an alert, and justsignedup staying true shows that the rest of the return handling
// was skipped too.
TEST_F(Conventions, KeyboardFocusChangesBringNoCheck)
{
    app.setOnline(false);
    app.setKeyboardVisible(true);
    app.loseFocus();
    EXPECT_TRUE(app.client().openenedPopup);
    // The keyboard is already gone when focus returns, so the skip has to rest on the mark made at
    // the loss and not on the keyboard's state at the return.
    app.setKeyboardVisible(false);
    cloudManager::instance->justsignedup = true;
    app.regainFocus();

    EXPECT_FALSE(app.client().openenedPopup);
    EXPECT_TRUE(app.dialogHistory().empty());
    EXPECT_TRUE(cloudManager::instance->justsignedup);
}

TEST_F(Conventions, OfflineFocusReturnAlertsOnceUntilAnotherPanelIsShown)
{
    app.setOnline(false);
    app.loseFocus();
    app.regainFocus();
    EXPECT_EQ(app.dialogTitles(), std::vector<std::string>{"No Internet Connection"});
    // This flag is what keeps the second return quiet: while it is set, coming back offline adds
    // no further alert.
    EXPECT_TRUE(app.client()._connectionerror);

    app.loseFocus();
    app.regainFocus();
    EXPECT_EQ(app.dialogTitles().size(), 1u);

    // A panel change clears the flag, so the next return checks again.
    app.manager().addSignIn();
    app.loseFocus();
    app.regainFocus();
    EXPECT_EQ(app.dialogTitles().size(), 2u);

    // Back online, the check clears the flag without an alert.
    app.setOnline(true);
    app.manager().addSignUp();
    app.loseFocus();
    app.regainFocus();
    EXPECT_EQ(app.dialogTitles().size(), 2u);
    EXPECT_FALSE(app.client()._connectionerror);
}

TEST_F(Conventions, OnlyTheMarkedEndpointsCarryTheKeyAndItGoesFirst)
{
    // One endpoint and whether its form must carry the API key.
    struct Case {
        Endpoint endpoint;
        bool key;
    };
    const Case cases[] = {
        {endpoints::getCategories, false},       {endpoints::getItemsCategories, false},
        {endpoints::getRecipeCategories, false}, {endpoints::getRecipesCatListOrder, false},
        {endpoints::getRecipesByTime, false},    {endpoints::getCookingTimes, false},
        {endpoints::getRecipeDetails, false},    {endpoints::getRecipeName, false},
        {endpoints::getImageThumbFromName, false}, {endpoints::searchNameIngredient, false},
        {endpoints::updateIngredientAdded, false}, {endpoints::getContent, false},
        {endpoints::updateShop, true},           {endpoints::addUser, true},
        {endpoints::getUser, true},              {endpoints::deleteUser, true},
        {endpoints::updateUserVerified, true},   {endpoints::getSurvey, true},
        {endpoints::editSurvey, true},
    };
    for (const Case& c : cases) {
        // The request is only built here and not sent, so its address, method and fields can be
        // compared without scripting an answer.
        auto request = dvDatabseManager::makeRequest(c.endpoint, {{"userid", "u1"}});
        EXPECT_EQ(request.url, std::string(AppHarness::baseUrl) + std::string(c.endpoint.path));
        if (c.endpoint.method == Endpoint::Method::Get) {
            EXPECT_EQ(request.method, platform::HttpMethod::Get) << c.endpoint.path;
            // A GET request has no form to compare, so only its address and method are checked.
            continue;
        }
        // The comparison of the two lists depends on order. For a marked endpoint the expected
        // form is key, then userid; the same two fields the other way round would fail, as would a
        // key on an unmarked endpoint.
        std::vector<platform::FormField> expected{{"userid", "u1"}};
        if (c.key)
            expected.insert(expected.begin(), {"key", AppHarness::apiKey});
        EXPECT_EQ(request.fields, expected) << c.endpoint.path;
    }
    // The GET endpoints are exactly the two category lists.
    EXPECT_EQ(endpoints::getCategories.method, Endpoint::Method::Get);
    EXPECT_EQ(endpoints::getRecipeCategories.method, Endpoint::Method::Get);
}

TEST_F(Conventions, TheApiKeyNeverReachesTheDebugLog)
{
    // The app is stopped and started again after the log is cleared, so the lines searched below
    // cover a complete start with a signed-in user as well as the failing request. The user is
    // seeded before the start, as in the other tests that need one.
    app.stop();
    app.log().clear();
    app.markOnboardingSeen();
    app.seedUser(bz_user{"uid-1", "Sam", "sam@example.org", "", "", 1, 0, "000000000000"});
    app.start();
    // The connection failure is scripted before the call because it makes the client write an
    // error line about a request that carries the key, which is the line most likely to contain
    // it.
    app.backend().on("/updateUserVerified.php").failConnection("Couldn't connect to server");
    app.store().UpdateVerifiedEmail();
    app.step(3);
    ASSERT_EQ(app.backend().requestsTo("/updateUserVerified.php").size(), 1u);
    // Without this check the loop below could pass on a log in which the failure was never written
    // at all.
    EXPECT_TRUE(app.log().contains("UpdateUserVerfied failed"));
    for (const std::string& line : app.log().lines())
        EXPECT_EQ(line.find(AppHarness::apiKey), std::string::npos) << line;
}

TEST_F(Conventions, LinkLookupSendsTheIdAndMarksNamesWithAnd)
{
    struct Case {
        const char* link;
        bool hasand;
    };
    // "34" has no "and" in it and must leave hasand false; "Salt and Pepper Wings" must set it.
    for (Case c : {Case{"34", false}, Case{"Salt and Pepper Wings", true}}) {
        // Reset in each pass, so the value checked comes from this link and not from the one
        // before.
        app.client().hasand = false;
        app.backend().clearRequests();
        app.backend().on("/getRecipeName.php").reply("Wings\n");
        cloudManager::instance->dynamicLinkRecipeName = c.link;

        app.client().LoadDynamicLinkRecipe();
        // The stored link is emptied during the call itself, before any frame is stepped, so the
        // same link is not opened twice.
        EXPECT_TRUE(cloudManager::instance->dynamicLinkRecipeName.empty());
        EXPECT_EQ(app.client().hasand, c.hasand) << c.link;
        app.step(2);

        auto lookups = app.backend().requestsTo("/getRecipeName.php");
        ASSERT_EQ(lookups.size(), 1u);
        // The link text goes out in the "id" field even when it is a recipe name and not a number.
        EXPECT_EQ(lookups[0].fields(), (std::vector<platform::FormField>{{"id", c.link}}));
        // The name is used as received, line break included.
        EXPECT_EQ(app.manager().loadingrecipe, "Wings\n");
    }
}

TEST_F(Conventions, FailedOrEmptyLinkLookupReportsTheRecipe)
{
    // An empty answer that arrives and a connection that fails have to end in the same alert. The
    // restart in each pass empties the dialog history; without it the second pass would find two
    // titles.
    for (auto answer : {platform::ScriptedAnswer::text(""), platform::ScriptedAnswer::connectionError()}) {
        app.restart();
        app.backend().on("/getRecipeName.php").answer(answer);
        cloudManager::instance->dynamicLinkRecipeName = "34";
        app.client().LoadDynamicLinkRecipe();
        app.step(2);
        EXPECT_EQ(app.dialogTitles(), std::vector<std::string>{"Recipe"});
    }
}

TEST_F(Conventions, RequestsMarkedFrameWaitForTheEndOfTheFrameBeforeSending)
{
    // The waits field tells whether the request is held until the end of the frame (true) or goes
    // out while the sequence is being started (false).
    struct Case {
        const char* path;
        std::function<platform::Sequence()> request;
        bool waits;
    };
    dvDatabseManager& client = app.client();
    const Case cases[] = {
        {"/getCategories.php", [&] { return client.getCategoroies(false); }, false},
        {"/getItemsCategories.php", [&] { return client.getItemCategoroies({1}); }, false},
        {"/getCookingTimes.php", [&] { return client.getCookingTimes(); }, false},
        {"/getRecipeName.php", [&] { return client.GetRecipeNameFromID("3"); }, false},
        {"/getRecipeCategories.php", [&] { return client.getRecipeCategories(); }, true},
        {"/getRecipesCatListOrder.php", [&] { return client.getRecipes(1, "/getRecipesCatListOrder.php"); }, true},
        {"/getRecipesByTime.php", [&] { return client.getRecipes(1, "/getRecipesByTime.php"); }, true},
    };
    for (const Case& c : cases) {
        app.backend().clearRequests();
        client.startSequence(c.request());
        // No frame has been stepped yet, so a request counted here was sent by startSequence
        // itself. After one step the count must be 1 in both kinds of case, which also shows that
        // nothing is sent twice.
        EXPECT_EQ(app.backend().requestsTo(c.path).size(), c.waits ? 0u : 1u) << c.path;
        app.step();
        EXPECT_EQ(app.backend().requestsTo(c.path).size(), 1u) << c.path;
        // Ends what is left of this sequence, so that it cannot act on the app during the next
        // case.
        client.stopAllSequences();
    }
}

TEST_F(Conventions, AValueOutOfRangeInOneEntryRejectsTheWholeListAndTheLogNamesIt)
{
    // Describes one request: the list its answer holds, the numeric field to spoil in it, and the
    // text the log must show when the answer is refused.
    struct Case {
        const char* what;
        const char* path;
        std::function<platform::Sequence()> request;
        const char* list;
        const char* field;
        const char* logged;
    };
    dvDatabseManager& client = app.client();
    const Case cases[] = {
        {"recipe list", "/getRecipesCatListOrder.php", [&] { return client.getRecipes(9, "/getRecipesCatListOrder.php"); },
         "recipes", "id", "getRecipes answer unreadable"},
        {"search", "/searchNameIngredient.php", [&] { return client.searchNameIngredient("ribs", nullptr); },
         "recipes", "cat_id", "searchNameIngredient answer unreadable"},
        {"recipe categories", "/getRecipeCategories.php", [&] { return client.getRecipeCategories(); }, "categories",
         "catorder", "getRecipeCategories answer unreadable"},
        {"shopping categories", "/getCategories.php", [&] { return client.getCategoroies(false); }, "categories", "id",
         "getCategoroies answer unreadable"},
        {"cooking times", "/getCookingTimes.php", [&] { return client.getCookingTimes(); }, "categories", "id",
         "getCookingTimes answer unreadable"},
        {"recipe details", "/getRecipeDetails.php", [&] { return client.getRecipeDetails("Ribs", true, ""); }, "items",
         "item", "getRecipeDetails answer unreadable"},
    };
    // Three ways for a number not to fit an int: one above the 32-bit maximum of 2147483647, a
    // fraction, and a value far beyond the range.
    for (const char* bad : {"2147483648", "1.5", "1e300"}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + " with " + bad;
            // Three good entries before the bad one: none of them may be used.
            std::string answer = std::string("{\"") + c.list + "\":[";
            // For the recipe list the loop gives {"recipes":[ followed by three entries with
            // "id":7 and a fourth with the bad number. Every entry carries all the name keys, so
            // one template serves all the lists; keys that a record does not know are ignored.
            for (int entry = 0; entry < 4; ++entry)
                answer += std::string(entry ? "," : "") + "{\"" + c.field + "\":" + (entry < 3 ? "7" : bad) +
                          ",\"name\":\"Ribs\",\"category\":\"Meat\",\"title\":\"Quick\"}";
            app.backend().on(c.path).reply(answer + "]}");
            // Rows and names from an earlier case are cleared first, since the checks below could
            // not tell them from rows taken out of this answer.
            client.rowsRecipes = {};
            client.rowsRecipeCategories = {};
            client.rowsCategories = {};
            app.manager()._categories.clear();
            const int panelBefore = app.shownPanel();
            app.log().clear();

            run(c.request());

            // Entries are counted from zero, so the fourth one appears as "recipes[3].id" in the
            // log, quotes included.
            const std::string named = std::string("\"") + c.list + "[3]." + c.field + "\"";
            EXPECT_TRUE(app.log().contains(c.logged)) << what;
            EXPECT_TRUE(app.log().contains(named)) << what << ": the debug line names " << named;
            // Each list must still be without a value. An empty list would count as present here
            // and fail the check.
            EXPECT_FALSE(client.rowsRecipes.recipes || client.rowsRecipeCategories.categories ||
                         client.rowsCategories.categories)
                << what;
            // None of the answer's names; a shopping-category answer that cannot
            // be read leaves the names of the stored rows (here only "Other").
            const std::vector<std::string>& names = app.manager()._categories;
            // Every entry built above has the category "Meat", so a count of zero shows that not
            // even the three good entries were taken over.
            EXPECT_EQ(std::count(names.begin(), names.end(), "Meat"), 0) << what;
            EXPECT_TRUE(CellLayoutPool::placedCells().empty()) << what;
            EXPECT_EQ(app.shownPanel(), panelBefore) << what;
        }
    }
}

// --- Reading answers into records ---------------------------------------------------------------

TEST(AnswerRecords, AbsentListDiffersFromEmptyListAndUnknownKeysAreIgnored)
{
    // Both answers read successfully, so ok() alone does not tell whether the list was sent. A
    // missing key leaves the optional without a value, while "[]" gives it an empty list.
    auto absent = platform::readRecord<recipeRows>(R"({"other":[1,2],"count":3})");
    ASSERT_TRUE(absent.ok());
    EXPECT_FALSE(absent->recipes.has_value());

    auto empty = platform::readRecord<recipeRows>(R"({"recipes":[]})");
    ASSERT_TRUE(empty.ok());
    ASSERT_TRUE(empty->recipes.has_value());
    EXPECT_TRUE(empty->recipes->empty());
}

TEST(AnswerRecords, FieldsReadByExactNameWithNumbersAlsoAsText)
{
    // The answer mixes forms on purpose: id and cook_time are numbers written as text, prep_time
    // is a plain number, and "Name" differs from "name" only in its capital and must not replace
    // it. Fields left out keep their defaults, 0 for total_time and no value for recipelinks.
    auto details = platform::readRecord<recipeDetailsRows>(R"({
        "id":"12","name":"Nan's Ribs","Name":"ignored","prep_time":15,"cook_time":"90",
        "items":[{"heading":"Rub","item":4,"value":"1.5","valueDisplay":"","type":"tbsp","name":"paprika",
                  "ingorder":2}]})");
    ASSERT_TRUE(details.ok()) << details.errorText();
    EXPECT_EQ(details->id, 12);
    EXPECT_EQ(details->name, "Nan's Ribs");
    EXPECT_EQ(details->prep_time, 15);
    EXPECT_EQ(details->cook_time, 90);
    EXPECT_EQ(details->total_time, 0);
    EXPECT_FALSE(details->recipelinks.has_value());
    ASSERT_TRUE(details->items.has_value());
    ASSERT_EQ(details->items->size(), 1u);
    EXPECT_FLOAT_EQ((*details->items)[0].value, 1.5f);
    EXPECT_EQ((*details->items)[0].ingorder, 2);
}

TEST(AnswerRecords, AnswersThatAreNotTheirRecordFailToRead)
{
    // In turn: nothing, only blanks, a list, a bare number, an object cut short, a word in
    // measuring, and a number in username. Numbers are accepted as text, but the last entry shows
    // that the reverse does not hold.
    const char* const bad[] = {"", "   ", "[]", "42", "{\"username\":", "{\"measuring\":\"metric\"}",
                               "{\"username\":7}"};
    for (const char* text : bad)
        EXPECT_FALSE(platform::readRecord<appUser>(text).ok()) << '"' << text << '"';
    EXPECT_TRUE(platform::readRecord<surveyMap>(R"({"recipes":4,"comment":"Great"})").ok());
    auto page = platform::readRecord<contentRows>(R"({"thecontent":[{"id":1,"tag":"url","content":"x"}]})");
    ASSERT_TRUE(page.ok());
    EXPECT_EQ((*page->thecontent)[0].tag, "url");
}

} // namespace
} // namespace brazzly
