/*
 * Drives the manager's panel history with pushes, back steps and home, and checks the entries, the
 * panel left showing and the requests that rebuild a panel. A push stores the manager's current
 * text and category in its entry, and a back step uses them to load that panel again. The answer
 * to such a request pushes its panel itself, so much of the checking is about when that push may
 * add an entry. Histories begin with 1 after start-up and with 0 after home(). Held replies fix
 * the order in which answers arrive.
 */
#include "tests/support/app/AppHarness.h"

#include "api/dvDatabseManager.h"
#include "app/dinevoManager.h"
#include "app/dinevoPanel.h"
#include "browse/CellLayoutPool.h"
#include "browse/dvPanelCookingTimes.h"
#include "browse/dvPanelRecipeDetails.h"
#include "browse/dvPanelRecipes.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

// Two recipes, which is where the cell counts of 2 further down come from.
const char* const recipeList = R"({"recipes":[{"id":21,"name":"Brisket","thumbnail":"b.jpg"},
                                              {"id":22,"name":"Ribs","thumbnail":"r.jpg"}]})";
const char* const cookingTimes = R"({"categories":[{"id":7,"title":"Quick"},{"id":8,"title":"Slow"}]})";

// A signed-in, verified user on the categories panel.
class Navigation : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.markOnboardingSeen();
        // The user is stored before start(), so the app comes up already signed in.
        app.seedUser(bz_user{"uid-1", "Sam", "sam@example.org", "", "", 1, 1, "202401021530"});
        app.start();
        app.step(2);
        // The expected histories that begin with 1 depend on this starting point.
        ASSERT_EQ(app.historyIds(), std::vector<int>{1});
    }

    void push(int id, const std::string& text = "", int categoryId = 0)
    {
        // Both fields must be set before addPanel, which copies them into a new entry. The
        // defaults also wipe what an earlier push left there.
        app.manager().loadingrecipe = text;
        app.manager().loadingcategoryid = categoryId;
        app.manager().addPanel(id);
    }

    // Gives a panel's scroll content a real height, so a scroll position
    // far down stays where it is put.
    platform::ui::SceneObject& tallContent(int id)
    {
        platform::ui::SceneObject& content = *app.panel(id)._scroll;
        auto& spacer = content.createChild("Spacer").addComponent<platform::ui::LayoutElement>();
        spacer.setMinHeight(6000);
        spacer.setPreferredHeight(6000);
        // One frame lets the layout take the new height before a caller moves the content.
        app.step();
        return content;
    }

    // Index 0 is the oldest entry; at() throws when the history is shorter than the test expects.
    const activepanel& entry(std::size_t index) { return app.manager()._activePanelList.at(index); }

    AppHarness app;
};

TEST_F(Navigation, RepeatPushAddsNoEntryButSavesTheScrollPosition)
{
    push(4, "Beef", 3);
    auto& content = tallContent(4);
    content.setAnchoredPosition({0, 450});

    // A second answer for the list already shown (a category pressed twice).
    push(4, "Pork", 9);

    // The second push finds panel 4 already last. It writes the position 450 into the existing
    // entry but leaves its text and category at "Beef" and 3, although the manager's own fields
    // now say "Pork" and 9.
    EXPECT_EQ(app.historyIds(), (std::vector<int>{1, 4}));
    EXPECT_FLOAT_EQ(entry(1).scrollpos, 450);
    EXPECT_EQ(entry(1).reciepe, "Beef");
    EXPECT_EQ(entry(1).catid, 3);
}

TEST_F(Navigation, PushesAddEntriesForNewPanelsRecipeDetailsAndForcedSearches)
{
    struct Case {
        const char* what;
        int first;
        int second;
        bool forced;
        std::vector<int> history;
    };
    // Pushing the id that is already last adds an entry for recipe details (6) or when forced, so
    // two different recipes or searches can each be returned to. A plain repeat of list 4 leaves
    // {0, 4}.
    const Case cases[] = {
        {"another panel", 4, 6, false, {0, 4, 6}},
        {"the same list", 4, 4, false, {0, 4}},
        {"recipe details twice", 6, 6, false, {0, 6, 6}},
        {"two searches", 4, 4, true, {0, 4, 4}},
    };
    for (const Case& c : cases) {
        app.manager().home();
        app.manager().forceloadpanel = c.forced;
        push(c.first, "SEARCH:one");
        // Set again because a push uses the flag up, as the check below shows.
        app.manager().forceloadpanel = c.forced;
        push(c.second, "SEARCH:two");
        EXPECT_EQ(app.historyIds(), c.history) << c.what;
        EXPECT_FALSE(app.manager().forceloadpanel) << c.what;
        // Even with the same id in the history twice, a single panel is active.
        EXPECT_EQ(app.activePanelIds(), std::vector<int>{c.history.back()}) << c.what;
    }
}

TEST_F(Navigation, FreshPushStartsAtTheTopAndBackRestoresTheLeftPosition)
{
    app.backend().on("/getRecipesCatListOrder.php").reply(recipeList);
    push(4, "Beef", 3);
    auto& content = tallContent(4);
    content.setAnchoredPosition({0, 800});
    // Leaving panel 4 stores its 800 in the entry at index 1, while the new entry at index 2
    // starts at 0.
    push(6, "Brisket");
    EXPECT_FLOAT_EQ(entry(2).scrollpos, 0);

    app.pressBack();
    // The content stays hidden until its position has been put back, so full alpha marks the end
    // of the restore. The wait gives up after 30 frames.
    ASSERT_TRUE(app.stepUntil([&] { return app.panel(4)._hideBeforeScroll->alpha() == 1; }, 30));

    EXPECT_EQ(app.historyIds(), (std::vector<int>{1, 4}));
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 800);
    EXPECT_FLOAT_EQ(content.anchoredPosition().x, 0);
}

TEST_F(Navigation, BackToACategoryListReloadsItUnderItsTitle)
{
    app.backend().on("/getRecipesCatListOrder.php").reply(recipeList);
    push(4, "Beef & Pork", 3);
    push(6, "Brisket");
    // Drops what the pushes sent, leaving the back step's own request to be counted.
    app.backend().clearRequests();

    app.pressBack();
    app.step(3);

    EXPECT_EQ(dvPanelRecipes::instance->categoryTXT->text(), "BEEF & PORK");
    auto requests = app.backend().requestsTo("/getRecipesCatListOrder.php");
    ASSERT_EQ(requests.size(), 1u);
    // The category saved with the entry is sent twice: as "3", and between colons as the one-item
    // list ":3:".
    EXPECT_EQ(requests[0].fields(), (std::vector<platform::FormField>{{"id", "3"}, {"idlist", ":3:"}}));
    // The answer found the list already last and added nothing.
    EXPECT_EQ(app.historyIds(), (std::vector<int>{1, 4}));
    EXPECT_FALSE(app.manager().backPressed);
    EXPECT_EQ(CellLayoutPool::placedCellsOf(dvPanelRecipes::instance).size(), 2u);
}

TEST_F(Navigation, BackToACookingTimeListStartsTwoRequestsAndTheirOrderDecidesThePush)
{
    struct Case {
        const char* first;
        const char* second;
        std::vector<int> history;
    };
    // The back step drops 6 and leaves {0, 5, 4}. If the cooking times answer first, the history
    // stays like that. If the recipe list answers first, the later cooking times add a second 5 at
    // the end and their push empties the recipe rows.
    const Case cases[] = {
        {"/getCookingTimes.php", "/getRecipesByTime.php", {0, 5, 4}},
        {"/getRecipesByTime.php", "/getCookingTimes.php", {0, 5, 4, 5}},
    };
    for (const Case& c : cases) {
        app.manager().home();
        push(5, "cooking time");
        push(4, "CT:Quick", 7);
        push(6, "Brisket");
        app.backend().clearRequests();
        app.backend().on("/getCookingTimes.php").reply(cookingTimes).hold();
        app.backend().on("/getRecipesByTime.php").reply(recipeList).hold();

        app.pressBack();
        app.step();
        // Both answers are still held, so the back step is not finished and the flag stays up.
        EXPECT_TRUE(app.manager().backPressed) << c.first;
        auto times = app.backend().requestsTo("/getCookingTimes.php");
        auto recipes = app.backend().requestsTo("/getRecipesByTime.php");
        ASSERT_EQ(times.size(), 1u) << c.first;
        ASSERT_EQ(recipes.size(), 1u) << c.first;
        EXPECT_EQ(times[0].fields(), (std::vector<platform::FormField>{{"REQUEST_METHOD", "POST"}}));
        EXPECT_EQ(recipes[0].fields(), (std::vector<platform::FormField>{{"id", "7"}, {"idlist", ":7:"}}));

        app.backend().release(c.first);
        // Two frames let the first answer be handled completely before the second is released; the
        // order is what this test is about.
        app.step(2);
        app.backend().release(c.second);
        app.step(2);
        EXPECT_EQ(app.historyIds(), c.history) << c.first << " first";
        // The recipe list's scroll restore ran although the list's own push
        // stopped the request that carried it.
        EXPECT_EQ(app.panel(4)._hideBeforeScroll->alpha(), 1) << c.first << " first";
        // Its cells stay until a later push empties the rows.
        std::size_t cellsLeft = c.history.back() == 4 ? 2u : 0u;
        EXPECT_EQ(CellLayoutPool::placedCellsOf(dvPanelRecipes::instance).size(), cellsLeft) << c.first << " first";
    }
}

TEST_F(Navigation, BackToASearchRepeatsItWithTheTextAfterItsPrefix)
{
    app.manager().forceloadpanel = true;
    push(4, "SEARCH:pulled pork");
    push(6, "Pulled Pork Buns");
    // Both flags are set to the opposite of what is expected, so the checks prove that the back
    // step itself resets them before the search goes out.
    app.client().clearRecipeCells = false;
    app.client().foundSearchIngredient = true;

    app.pressBack();

    EXPECT_TRUE(app.client().clearRecipeCells);
    EXPECT_FALSE(app.client().foundSearchIngredient);
    EXPECT_TRUE(app.manager().backPressed);
    app.step(2);
    auto searches = app.backend().requestsTo("/searchNameIngredient.php");
    ASSERT_EQ(searches.size(), 1u);
    // The prefix "SEARCH:" marks the entry as a search and is cut off: "SEARCH:pulled pork" asks
    // for "pulled pork".
    EXPECT_EQ(searches[0].field("ingredients"), "pulled pork");
}

TEST_F(Navigation, BackRebuildsEachPanelKindItsOwnWay)
{
    struct Case {
        int target;
        const char* text;
        const char* request;     // a request that must go out, or null
        const char* logFragment; // a line that must be written, or null
        bool backPressed;
    };
    // Recipe details (6) keep backPressed up after two frames because no recipe answer is scripted
    // here. BackToARecipeAsksForItByNameAndItsAnswerAddsNoEntry supplies one and sees the flag
    // fall.
    const Case cases[] = {
        {1, "", "/getRecipeCategories.php", nullptr, false},
        {5, "cooking time", "/getCookingTimes.php", nullptr, false},
        {6, "Brisket", "/getRecipeDetails.php", nullptr, true},
        {3, "", nullptr, nullptr, false},
        {7, "", nullptr, nullptr, false},
        {2, "", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        app.manager().home();
        push(c.target, c.text);
        // Panel 10 is put on top merely to have something to step back from.
        push(10, "page");
        app.backend().clearRequests();
        app.log().clear();

        app.pressBack();
        app.step(2);

        EXPECT_EQ(app.historyIds().back(), c.target) << c.target;
        EXPECT_EQ(app.activePanelIds(), std::vector<int>{c.target}) << c.target;
        if (c.request) {
            EXPECT_EQ(app.backend().requestsTo(c.request).size(), 1u) << c.target;
        }
        if (c.logFragment) {
            EXPECT_TRUE(app.log().contains(c.logFragment)) << c.target;
        }
        EXPECT_EQ(app.manager().backPressed, c.backPressed) << c.target;
        // Lowered by hand, or the case for panel 6 would pass its raised flag on to the next one.
        app.manager().backPressed = false;
    }
}

TEST_F(Navigation, ABackStepStopsTheManagersRequestsAndEmptiesTheRows)
{
    push(3);
    push(4, "Beef", 3);
    // The list's cells, and a request of the manager's still on its way.
    dvPanelRecipes::instance->setupCell(-1, -1, 21, "Brisket", "b.jpg", 0, 0, 0, false);
    app.backend().on("/getCookingTimes.php").reply(cookingTimes).hold();
    // Started on the manager and not on the client, because a back step stops the sequences that
    // the manager runs.
    app.manager().startSequence(app.client().getCookingTimes());
    ASSERT_EQ(app.manager().runningSequenceCount(), 1u);

    app.pressBack();

    EXPECT_EQ(app.manager().runningSequenceCount(), 0u);
    EXPECT_TRUE(CellLayoutPool::placedCellsOf(dvPanelRecipes::instance).empty());
    // The stopped request's answer opens nothing.
    app.backend().releaseAll();
    // Had the request survived, its answer would have pushed panel 5 and placed cells in the
    // cooking times list.
    app.step(3);
    EXPECT_EQ(app.historyIds(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(CellLayoutPool::placedCellsOf(dvPanelCookingTimes::instance).empty());
}

TEST_F(Navigation, BackToARecipeAsksForItByNameAndItsAnswerAddsNoEntry)
{
    app.backend().on("/getRecipeDetails.php")
        .reply(R"({"id":21,"name":"Brisket","items":[{"item":1,"name":"salt","showname":" salt"}]})");
    push(4, "Beef", 3);
    push(6, "Brisket");
    push(10, "page");
    app.backend().clearRequests();

    app.pressBack();
    ASSERT_TRUE(app.stepUntil([&] { return dvPanelRecipeDetails::instance->_recipename == "Brisket"; }, 30));
    app.step(2);

    auto requests = app.backend().requestsTo("/getRecipeDetails.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fields(), (std::vector<platform::FormField>{{"name", "Brisket"}}));
    // A repeated 6 normally gets an entry of its own, as the table of pushes above shows. After a
    // back step the answer must not do that, or each return to a recipe would lengthen the
    // history.
    EXPECT_EQ(app.historyIds(), (std::vector<int>{1, 4, 6}));
    EXPECT_EQ(app.activePanelIds(), std::vector<int>{6});
    EXPECT_FALSE(app.manager().backPressed);
}

TEST_F(Navigation, HomeThenBackDoesNothing)
{
    push(4, "Beef", 3);
    push(6, "Brisket");

    app.manager().home();
    EXPECT_EQ(app.historyIds(), std::vector<int>{0});
    EXPECT_EQ(app.activePanelIds(), std::vector<int>{0});

    // home() leaves a single entry, and a back step needs an earlier one to go to.
    app.pressBack();
    EXPECT_EQ(app.historyIds(), std::vector<int>{0});
    EXPECT_EQ(app.activePanelIds(), std::vector<int>{0});
}

TEST_F(Navigation, ClearAvtivePanelsKeepsOnlyTheLastEntry)
{
    push(4, "Beef", 3);
    push(6, "Brisket");
    push(6, "Ribs");

    app.manager().ClearAvtivePanels();

    ASSERT_EQ(app.historyIds(), std::vector<int>{6});
    // Both last entries have the id 6, so the text is what shows that the newest one was kept.
    EXPECT_EQ(entry(0).reciepe, "Ribs");
    // The back key now has nowhere to go.
    app.pressBack();
    EXPECT_EQ(app.historyIds(), std::vector<int>{6});
}

TEST_F(Navigation, APanelChangeStopsTheRequestsRunningOnTheManager)
{
    app.backend().on("/getCookingTimes.php").reply(cookingTimes).hold();
    app.manager().startSequence(app.client().getCookingTimes());
    EXPECT_EQ(app.manager().runningSequenceCount(), 1u);

    // Any push will do, not just a back step. Without the stop, the released answer would give {1,
    // 13, 5}.
    push(13);
    app.backend().releaseAll();
    app.step(3);

    EXPECT_EQ(app.manager().runningSequenceCount(), 0u);
    EXPECT_EQ(app.historyIds(), (std::vector<int>{1, 13}));
    EXPECT_TRUE(CellLayoutPool::placedCellsOf(dvPanelCookingTimes::instance).empty());
}

TEST_F(Navigation, OpeningOperationsPushTheirPanels)
{
    struct Case {
        const char* operation;
        int panel;
    };
    const Case cases[] = {
        {"addSignIn", 13}, {"addSignUp", 12}, {"addFavs", 3},     {"addToCook", 7},
        {"addAboutUs", 10}, {"addContactUs", 11}, {"addShoppingPage", 2}, {"addWaitVerify", 14},
    };
    for (const Case& c : cases) {
        // Going home first gives each operation the same start, so the history is always 0
        // followed by its panel.
        app.manager().home();
        app.manager().runOperation(c.operation);
        EXPECT_EQ(app.historyIds(), (std::vector<int>{0, c.panel})) << c.operation;
        EXPECT_EQ(app.activePanelIds(), std::vector<int>{c.panel}) << c.operation;
    }
}

TEST_F(Navigation, AddSearchOpensTheCategoriesOnlyWhenTheyAreNotShown)
{
    // First half: the categories are already showing, so addSearch adds no entry and asks for
    // nothing.
    app.backend().clearRequests();
    app.manager().addSearch();
    app.step(2);
    EXPECT_EQ(app.historyIds(), std::vector<int>{1});
    EXPECT_TRUE(app.backend().requestsTo("/getRecipeCategories.php").empty());

    push(3);
    // Lowered so that the check below can see addSearch raise it when it opens the categories.
    app.manager().isLoggedIn = false;
    app.manager().addSearch();
    app.step(2);
    // The categories are pushed as a new entry; the older 1 at the start is not returned to.
    EXPECT_EQ(app.historyIds(), (std::vector<int>{1, 3, 1}));
    EXPECT_TRUE(app.manager().isLoggedIn);
    EXPECT_EQ(app.backend().requestsTo("/getRecipeCategories.php").size(), 1u);
}

TEST_F(Navigation, ShoppingPageHidesTheBusyIndicator)
{
    // Shown first, so that finding it hidden proves the operation did it.
    app.client().syncShopping->setActive(true);
    app.manager().addShoppingPage();
    EXPECT_FALSE(app.client().syncShopping->isActiveSelf());
    EXPECT_EQ(app.shownPanel(), 2);
}

} // namespace
} // namespace brazzly
