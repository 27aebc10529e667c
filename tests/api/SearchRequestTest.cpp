/*
 * Runs the ingredient search inside a whole app whose backend is scripted, and checks the request
 * sent, the list shown, the panel history and the dialogs. A test scripts an answer first, then
 * starts the search, either through the box or directly on the client, which skips the box and its
 * button. The search runs as sequences spread over frames, so finish() has to come before results
 * are read. Tests that loop over cases keep one app throughout, so history, dialogs and the shown
 * list carry over from one case to the next.
 */
#include "tests/support/app/AppHarness.h"
#include "tests/api/SearchPage.h"

#include "api/dvDatabseManager.h"
#include "app/dinevoManager.h"
#include "browse/CellLayoutPool.h"
#include "browse/dvPanelRecipes.h"
#include "browse/entersearchitem.h"
#include "platform/dialogs/Dialog.h"
#include "platform/ui/Button.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

const char* const sorryMessage = "No recipes matched your search. Try again with a different search item.";

// One row of a scripted answer. The combolist is a code, a comma and then the matched pieces, so
// "1,salt,pepper" should be headed "salt, pepper". Since hidden defaults to 0, two values in
// braces give a visible row.
struct Result {
    int id;
    std::string combolist;
    int hidden = 0;
};

// Builds the answer body, deriving the other fields from the id: 7 gives "Recipe 7", "t7.jpg",
// "i7.jpg" and cat_id 107. The differing values let a test tell which field ended up where. The
// combolist goes in unescaped, so it must hold no quotes or backslashes.
std::string searchAnswer(const std::vector<Result>& results)
{
    std::string json = R"({"recipes":[)";
    for (std::size_t i = 0; i < results.size(); ++i) {
        const Result& r = results[i];
        std::string id = std::to_string(r.id);
        // The std::string is needed here because two plain character pointers can't be added. The
        // comma precedes each row but the first, so an empty vector still gives a valid empty
        // list.
        json += (i ? "," : "") + std::string(R"({"id":)") + id + R"(,"name":"Recipe )" + id +
                R"(","thumbnail":"t)" + id + R"(.jpg","image":"i)" + id + R"(.jpg","combolist":")" + r.combolist +
                R"(","cat_id":)" + std::to_string(100 + r.id) + R"(,"recorder":0,"hidden":)" +
                std::to_string(r.hidden) + "}";
    }
    return json + "]}";
}

// A signed-in, verified user on the categories panel, with the search box.
class Search : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.markOnboardingSeen();
        app.seedUser(bz_user{"uid-1", "Sam", "sam@example.org", "", "", 1, 1, "202401021530"});
        app.start();
        app.step(2);
        ASSERT_EQ(app.historyIds(), std::vector<int>{1});
        // Drops what the start-up sent, so that a test's request counts cover its own searches
        // alone.
        app.backend().clearRequests();
        app.log().clear();
    }

    entersearchitem& box() { return *app.app().mainScreenObjects()->searchBox; }

    // Types into the box and presses its search button, as a person would
    // after opening it.
    void searchFor(const std::string& text)
    {
        box().Open();
        box()._enteritemINPUT->setText(text);
        box()._searchBTN->click();
    }

    // A search can have work running on the box, the manager or the client, so it counts as over
    // when none of the three has a sequence left.
    bool searchRunning()
    {
        return box().runningSequenceCount() > 0 || app.manager().runningSequenceCount() > 0 ||
               app.client().runningSequenceCount() > 0;
    }

    // A failed ASSERT leaves only this helper, not the test that called it, so after a timeout the
    // test's own checks still run and may fail too.
    void finish() { ASSERT_TRUE(app.stepUntil([&] { return !searchRunning(); }, 60)); }

    static std::vector<std::string> page() { return searchPage(); }

    std::string title() { return dvPanelRecipes::instance->categoryTXT->text(); }

    // Counts over the whole dialog history, so a test with several searches has to compare with an
    // earlier count.
    int sorryCount()
    {
        int count = 0;
        for (const platform::Dialog& dialog : app.dialogHistory())
            if (dialog.title == "Sorry")
                ++count;
        return count;
    }

    AppHarness app;
};

TEST_F(Search, TheRequestIsAFormPostOfTheTextAfterTheFrame)
{
    app.backend().on("/searchNameIngredient.php").reply(searchAnswer({{1, "3,beef"}}));
    app.client().startSequence(app.client().searchNameIngredient("pulled pork", nullptr));
    // It waits for the end of the frame it was started in.
    EXPECT_TRUE(app.backend().requestsTo("/searchNameIngredient.php").empty());
    finish();

    auto requests = app.backend().requestsTo("/searchNameIngredient.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method(), platform::HttpMethod::Post);
    EXPECT_EQ(requests[0].url(), std::string(AppHarness::baseUrl) + "/searchNameIngredient.php");
    // The whole body is compared, which fixes the order of the fields and the encoding of the
    // space as a plus sign.
    EXPECT_EQ(requests[0].formText(), "REQUEST_METHOD=POST&ingredients=pulled+pork");
    EXPECT_FALSE(requests[0].hasField("key"));
}

TEST_F(Search, ResultsStandUnderHeadingsMadeFromWhatTheyMatched)
{
    struct Case {
        const char* what;
        std::vector<Result> results;
        std::vector<std::string> page;
    };
    // The cases run in one app, so each expected page also shows that the list of the case before
    // was emptied.
    const Case cases[] = {
        {"consecutive equal descriptions share a heading",
         {{1, "3,chicken"}, {2, "3,chicken"}, {3, "2,beef"}},
         {"chicken", "1", "2", "beef", "3"}},
        {"every piece after the first, joined with a comma and a space",
         {{4, "1,salt,pepper"}},
         {"salt, pepper", "4"}},
        {"the code alone makes no difference of heading",
         {{5, "3,salt"}, {6, "2,salt"}},
         {"salt", "5", "6"}},
        {"no regrouping: a description that returns gets a second heading",
         {{1, "3,chicken"}, {2, "2,garlic"}, {3, "3,chicken"}},
         {"chicken", "1", "garlic", "2", "chicken", "3"}},
        {"a repeated id gets no second cell, its heading stays",
         {{1, "3,chicken"}, {1, "2,garlic"}},
         {"chicken", "1", "garlic"}},
        {"a hidden result gets no cell",
         {{1, "3,chicken", 1}, {2, "3,chicken"}},
         {"chicken", "2"}},
    };
    for (const Case& c : cases) {
        app.backend().on("/searchNameIngredient.php").reply(searchAnswer(c.results));
        // The capital matters: the history entry checked below is "SEARCH:anything", so the text
        // must have been lower-cased on the way.
        searchFor("Anything");
        finish();

        EXPECT_EQ(page(), c.page) << c.what;
        EXPECT_EQ(title(), "SEARCH RESULTS") << c.what;
        EXPECT_EQ(app.shownPanel(), 4) << c.what;
        EXPECT_EQ(app.manager()._activePanelList.back().reciepe, "SEARCH:anything") << c.what;
        EXPECT_TRUE(app.client().foundSearchIngredient) << c.what;
        EXPECT_FALSE(app.client().clearRecipeCells) << c.what;
        EXPECT_EQ(sorryCount(), 0) << c.what;
        ASSERT_TRUE(app.client().rowsRecipes.recipes) << c.what;
        // The record keeps the rows that got no cell. The repeated id, for instance, leaves two
        // rows here but one cell on the page.
        EXPECT_EQ(app.client().rowsRecipes.recipes->size(), c.results.size()) << c.what;
        // The scroll restore ran and uncovered the list.
        EXPECT_EQ(dvPanelRecipes::instance->_hideBeforeScroll->alpha(), 1) << c.what;
    }
}

TEST_F(Search, CellsCarryTheResultsRecords)
{
    app.backend().on("/searchNameIngredient.php").reply(searchAnswer({{7, "3,ribs"}}));
    searchFor("ribs");
    finish();
    auto cells = CellLayoutPool::placedCellsOf(dvPanelRecipes::instance);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].id, 7);
    EXPECT_EQ(cells[0].name, "Recipe 7");
    // The cell's picture comes from the thumbnail, not from the image field, which would give
    // "i7.jpg".
    EXPECT_EQ(cells[0].image, "t7.jpg");
    // The order is the row's cat_id, 100 + 7.
    EXPECT_EQ(cells[0].order, 107);
    EXPECT_EQ(cells[0].type, 1);
}

TEST_F(Search, EverySearchThatPlacesNothingSaysSorryOnceAndLeavesThePageAsItWas)
{
    struct Case {
        const char* what;
        platform::ScriptedAnswer answer;
    };
    // The server error carries a good list with status 500, so it checks that the status alone is
    // enough to refuse an answer. The last two cases fail while the body is being read: one is cut
    // short, the other has text where the id should be a number.
    const Case cases[] = {
        {"empty list", platform::ScriptedAnswer::text(R"({"recipes":[]})")},
        {"no list", platform::ScriptedAnswer::text(R"({"rows":[]})")},
        {"empty answer", platform::ScriptedAnswer::text("")},
        {"server error", platform::ScriptedAnswer::text(searchAnswer({{1, "3,beef"}}), 500)},
        {"no connection", platform::ScriptedAnswer::connectionError()},
        {"not JSON", platform::ScriptedAnswer::text(R"({"recipes":[{"id":1,)")},
        {"wrong field type", platform::ScriptedAnswer::text(R"({"recipes":[{"id":"one"}]})")},
    };
    for (const Case& c : cases) {
        // A list already shown: the recipes of a category.
        app.manager().loadingrecipe = "Beef";
        app.manager().addPanel(4);
        dvPanelRecipes::instance->categoryTXT->setText("BEEF");
        dvPanelRecipes::instance->setupCell(-1, -1, 30, "Brisket", "b.jpg", 0, 0, 0, false);
        // Taken after the panel is pushed and before the search, so any change found later comes
        // from the search itself.
        std::vector<int> history = app.historyIds();
        int sorryBefore = sorryCount();

        app.backend().on("/searchNameIngredient.php").answer(c.answer);
        searchFor("beef");
        finish();

        // Exactly one more, so a failure reported twice is caught as well as one not reported.
        EXPECT_EQ(sorryCount(), sorryBefore + 1) << c.what;
        const platform::Dialog& alert = app.dialogHistory().back();
        EXPECT_EQ(alert.title, "Sorry") << c.what;
        EXPECT_EQ(alert.message, sorryMessage) << c.what;
        EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"}) << c.what;
        EXPECT_EQ(app.historyIds(), history) << c.what;
        EXPECT_EQ(title(), "BEEF") << c.what;
        EXPECT_EQ(page(), std::vector<std::string>{"30"}) << c.what;
        EXPECT_FALSE(app.client().foundSearchIngredient) << c.what;
        EXPECT_FALSE(box().open) << c.what;
        // A failed search still empties and closes the box, so the typed text is not kept for
        // another try.
        EXPECT_EQ(box()._enteritemINPUT->text(), "") << c.what;
        // Leaves the recipes panel pushed for this case, so that the next one starts from the same
        // place.
        app.manager().back();
        app.step(3);
    }
}

// A repeat that pushes nothing (the back key's) shows what its starter asked for.
TEST_F(Search, ResultsEmptyTheListOnlyWhenTheirStarterAskedForIt)
{
    for (bool clear : {true, false}) {
        SCOPED_TRACE(clear ? "asked to empty" : "not asked to empty");
        app.manager().loadingrecipe = "Beef";
        app.manager().addPanel(4);
        dvPanelRecipes::instance->setupCell(-1, -1, 30, "Brisket", "b.jpg", 0, 0, 0, false);
        app.backend().on("/searchNameIngredient.php").reply(searchAnswer({{3, "2,beef"}}));
        // The flags the starter of a repeat sets are set by hand here, because the search is
        // started directly on the client.
        app.client().clearRecipeCells = clear;
        app.client().foundSearchIngredient = false;
        app.manager().backPressed = true;

        app.client().startSequence(app.client().searchNameIngredient("beef", nullptr));
        finish();

        std::vector<std::string> shown = page();
        // Counts single cells instead of comparing the whole page, because with clear false the
        // old cell 30 stays beside the new heading and cell 3.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "30"), clear ? 0 : 1);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "3"), 1);
        // The request to empty the list is used up by the search, so it can't empty a later list
        // by accident.
        EXPECT_FALSE(app.client().clearRecipeCells);
        app.manager().home();
    }
}

TEST_F(Search, EachSearchIsItsOwnHistoryEntryAndEmptiesTheOneBefore)
{
    app.backend().on("/searchNameIngredient.php").reply(searchAnswer({{1, "3,chicken"}, {2, "3,chicken"}}));
    searchFor("chicken");
    finish();
    app.backend().on("/searchNameIngredient.php").reply(searchAnswer({{3, "2,beef"}}));
    searchFor("beef");
    finish();

    // Panel 4 is there twice: the second search pushes it although it is already the one shown.
    EXPECT_EQ(app.historyIds(), (std::vector<int>{1, 4, 4}));
    EXPECT_EQ(app.manager()._activePanelList[1].reciepe, "SEARCH:chicken");
    EXPECT_EQ(app.manager()._activePanelList[2].reciepe, "SEARCH:beef");
    EXPECT_EQ(page(), (std::vector<std::string>{"beef", "3"}));
    // The "chicken" heading must be gone from the panel's own record of headings too, not just
    // from view.
    EXPECT_EQ(dvPanelRecipes::instance->searchHeadingCells.size(), 1u);
    // The push is forced only once.
    EXPECT_FALSE(app.manager().forceloadpanel);
}

TEST_F(Search, BackToASearchPageSendsTheSameTextAgainAndRebuildsIt)
{
    // This one scripted answer serves both the first search and the repeat sent by the back key.
    app.backend().on("/searchNameIngredient.php").reply(searchAnswer({{1, "3,chicken"}, {2, "2,garlic"}}));
    searchFor("Chicken Garlic");
    finish();
    // A recipe opened from the results.
    app.manager().loadingrecipe = "Recipe 1";
    app.manager().addPanel(6);
    EXPECT_TRUE(page().empty());
    // Forgets the first search, so the single request expected below can only be the repeat.
    app.backend().clearRequests();

    app.pressBack();
    finish();

    auto requests = app.backend().requestsTo("/searchNameIngredient.php");
    ASSERT_EQ(requests.size(), 1u);
    // The repeat sends the lower-cased text, not "Chicken Garlic" as it was typed.
    EXPECT_EQ(requests[0].field("ingredients"), "chicken garlic");
    // The recipe's entry is gone and the search page has no second one, so going back reused the
    // entry already there.
    EXPECT_EQ(app.historyIds(), (std::vector<int>{1, 4}));
    EXPECT_EQ(app.shownPanel(), 4);
    EXPECT_EQ(page(), (std::vector<std::string>{"chicken", "1", "garlic", "2"}));
    EXPECT_EQ(title(), "SEARCH RESULTS");
    EXPECT_EQ(sorryCount(), 0);
    // Nothing was pushed, so no forced push is left for later.
    EXPECT_FALSE(app.manager().forceloadpanel);
    // Back once more: the categories.
    app.pressBack();
    EXPECT_EQ(app.historyIds(), std::vector<int>{1});
}

TEST_F(Search, AClosedBoxIsLeftAloneAndAGoneOneIsNotTouched)
{
    // The box closed by hand while its search runs: the results still come.
    app.backend().on("/searchNameIngredient.php").reply(searchAnswer({{1, "3,beef"}})).hold();
    searchFor("beef");
    // The request leaves only after the frame it was started in, so the frames are stepped before
    // the box is closed. The held answer keeps the search unfinished meanwhile.
    app.step(2);
    box().Close();
    app.backend().releaseAll();
    finish();
    EXPECT_EQ(page(), (std::vector<std::string>{"beef", "1"}));
    EXPECT_FALSE(box().open);

    // A search with no box at all (the back key's) closes nothing.
    app.backend().on("/searchNameIngredient.php").reply(searchAnswer({{1, "3,beef"}}));
    // The box is opened by hand but not passed to the search, so it must still be open when the
    // results are in.
    box().Open();
    app.client().clearRecipeCells = true;
    app.client().foundSearchIngredient = false;
    app.client().startSequence(app.client().searchNameIngredient("beef", nullptr));
    finish();
    EXPECT_TRUE(box().open);
}

} // namespace
} // namespace brazzly
