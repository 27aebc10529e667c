/*
 * Runs the client's catalogue requests (shopping categories, ingredient sections, recipe
 * categories, recipe lists and cooking times) against scripted answers, then checks what they
 * leave in the manager's lists, the placed cells, the dialogs, the shown panel and the log. The
 * base fixture starts the app and drops what startup sent and logged, and its run() drives a
 * request's sequence frame by frame until the client has none left. Many tests walk a table of
 * cases inside one running app, so their loops first put back whatever the previous case could
 * have changed. The tests on answer order hold answers in the backend and release them by path,
 * which separates the order of arrival from the order of the requests.
 */
#include "tests/support/app/AppHarness.h"

#include "api/AnswerReading.h"
#include "api/dvDatabseManager.h"
#include "app/dinevoManager.h"
#include "app/dinevoPanel.h"
#include "browse/CellLayoutPool.h"
#include "browse/dvPanelCategories.h"
#include "browse/dvPanelCookingTimes.h"
#include "browse/dvPanelRecipeDetails.h"
#include "browse/dvPanelRecipes.h"
#include "platform/dialogs/Dialog.h"
#include "platform/ui/Button.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

// A dialog's title, not its message; the tables below compare titles.
const char* const noInternet = "No Internet Connection";

// Keeps the order of the cells, so comparing the result checks the placing order as well as which
// ids are there.
std::vector<int> ids(const std::vector<PlacedCell>& cells)
{
    std::vector<int> result;
    for (const PlacedCell& cell : cells)
        result.push_back(cell.id);
    return result;
}

// A recipe list answer from (id, recorder, hidden) triples.
std::string recipeAnswer(const std::vector<std::array<int, 3>>& recipes)
{
    // The other fields derive from the id: recipe 8 is named "Recipe 8", has the thumbnail t8.jpg
    // and the cat_id 108. No triples give {"recipes":[]}, a valid answer with an empty list.
    std::string json = R"({"recipes":[)";
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        const auto& [id, recorder, hidden] = recipes[i];
        json += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(id) + R"(,"name":"Recipe )" +
                std::to_string(id) + R"(","thumbnail":"t)" + std::to_string(id) + R"(.jpg","cat_id":)" +
                std::to_string(100 + id) + R"(,"recorder":)" + std::to_string(recorder) + R"(,"hidden":)" +
                std::to_string(hidden) + "}";
    }
    return json + "]}";
}

// Each test gets its own started app, with requests and log emptied, so counts and log checks
// cover just what the test itself causes.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.markOnboardingSeen();
        app.start();
        // Startup may send requests of its own. These frames let them go out before the recorded
        // requests are cleared, so that requestsTo() later finds those of the test.
        app.step(2);
        app.backend().clearRequests();
        app.log().clear();
    }

    // Runs a request on the client until it has ended.
    void run(platform::Sequence request)
    {
        app.client().startSequence(std::move(request));
        // Waits for the client to have no sequence at all, which includes any follow-up it started
        // there. After 30 frames the assertion fails, but it returns only from this helper; the
        // calling test goes on.
        ASSERT_TRUE(app.stepUntil([&] { return app.client().runningSequenceCount() == 0; }, 30));
    }

    std::vector<std::string> titles() { return app.dialogTitles(); }

    AppHarness app;
};

// --- Shopping categories ----------------------------------------------------------

TEST_F(Catalogue, ShoppingCategoryAnswersAndTheirEffectOnTheLists)
{
    // One answer and the two lists expected after it. The lists run in parallel: the id at a
    // position belongs to the name at the same position.
    struct Case {
        const char* what;
        platform::ScriptedAnswer answer;
        std::vector<std::string> names;
        std::vector<int> ids;
    };
    // -100 is the id that goes with "Other". A usable answer replaces both lists and puts this
    // pair at the end; the failing answers must leave exactly these values.
    const std::vector<std::string> oldNames{"Old", "Other"};
    const std::vector<int> oldIds{1, -100};
    const Case cases[] = {
        {"three entries", platform::ScriptedAnswer::text(
                              R"({"categories":[{"id":7,"category":"Meat"},{"id":"3","category":"Veg"},
                                               {"id":12,"category":"Spices","extra":true}]})"),
         {"Meat", "Veg", "Spices", "Other"}, {7, 3, 12, -100}},
        {"an empty list", platform::ScriptedAnswer::text(R"({"categories":[]})"), oldNames, oldIds},
        {"no list", platform::ScriptedAnswer::text(R"({"cats":[]})"), oldNames, oldIds},
        {"not JSON", platform::ScriptedAnswer::text("<html>busy</html>"), oldNames, oldIds},
        {"a list of the wrong kind", platform::ScriptedAnswer::text(R"({"categories":"Meat"})"), oldNames, oldIds},
        {"a server error", platform::ScriptedAnswer::text("oops", 500), oldNames, oldIds},
        {"no connection", platform::ScriptedAnswer::connectionError(), oldNames, oldIds},
    };
    for (const Case& c : cases) {
        // Put back for each case, since the first one replaces both lists and the later ones
        // expect the old values.
        app.manager()._categories = oldNames;
        app.manager()._categoriesIDs = oldIds;
        app.backend().on("/getCategories.php").answer(c.answer);
        app.log().clear();

        run(app.client().getCategoroies(false));

        EXPECT_EQ(app.manager()._categories, c.names) << c.what;
        EXPECT_EQ(app.manager()._categoriesIDs, c.ids) << c.what;
        // The history is not cleared between cases, so a dialog from an earlier case would fail
        // here too.
        EXPECT_TRUE(app.dialogHistory().empty()) << c.what;
    }
    // The failures leave a debug line each.
    app.log().clear();
    app.backend().on("/getCategories.php").reply("not json");
    // The argument false asks for the categories alone; true goes on to request the sections of
    // the open recipe's items.
    run(app.client().getCategoroies(false));
    EXPECT_TRUE(app.log().contains("getCategoroies answer unreadable"));
}

// An empty body differs from an empty list: the names then come from the stored shopping rows. The
// rows hold Baking, Spices and Baking, which gives Baking once, then Spices, then the added
// "Other".
TEST_F(Catalogue, EmptyShoppingCategoryAnswerFallsBackToTheStoredShoppingList)
{
    app.stop();
    app.seedShoppingRow(bz_shopping{1, 10, 5, "g", "", 200, "flour", 0, "Baking"});
    app.seedShoppingRow(bz_shopping{2, 11, 5, "", "", 1, "salt", 0, "Spices"});
    app.seedShoppingRow(bz_shopping{3, 12, 6, "", "", 1, "sugar", 0, "Baking"});
    app.start();
    // Two ids for the two distinct stored names. The fallback carries no ids of its own, so 4 and
    // 5 stay and -100 is added for "Other", which keeps both lists at three entries.
    app.manager()._categoriesIDs = {4, 5};
    app.backend().on("/getCategories.php").reply("");

    run(app.client().getCategoroies(false));

    EXPECT_EQ(app.manager()._categories, (std::vector<std::string>{"Baking", "Spices", "Other"}));
    EXPECT_EQ(app.manager()._categoriesIDs, (std::vector<int>{4, 5, -100})) << "each id beside its name";
}

// --- Ingredient sections --------------------------------------------------------------

class ItemSections : public Catalogue {
protected:
    void SetUp() override
    {
        // Must come first: resetLines() writes to the manager and to the details panel's instance,
        // which need the started app.
        Catalogue::SetUp();
        resetLines();
    }

    // Gives the open recipe three lines with the items 40, 41 and 42. The category "unset" is a
    // marker that is no section name, so a line the answer skipped can be told from one filed
    // under "Other". The button starts off so that a test can see it being turned on.
    void resetLines()
    {
        app.manager()._categories = {"Meat", "Veg", "Other"};
        app.manager()._categoriesIDs = {7, 3, -100};
        dvPanelRecipeDetails& details = *dvPanelRecipeDetails::instance;
        details.recipeingredients.assign(3, recipeingredient{});
        for (int k = 0; k < 3; ++k) {
            details.recipeingredients[k].item = 40 + k;
            details.recipeingredients[k].category = "unset";
        }
        details._shoppingListBTN->setInteractable(false);
    }

    std::vector<std::string> sections()
    {
        std::vector<std::string> result;
        for (const recipeingredient& line : dvPanelRecipeDetails::instance->recipeingredients)
            result.push_back(line.category);
        return result;
    }

    bool buttonOn() { return dvPanelRecipeDetails::instance->_shoppingListBTN->interactableFlag(); }
};

// The answer is cut at single spaces, and piece k is the category id for line k. An id found in
// the manager's list gives its name, an unknown number gives "Other", and a piece that is not a
// whole number leaves its line as it was.
TEST_F(ItemSections, AnswerPiecesNameTheSectionsByPosition)
{
    struct Case {
        const char* answer;
        std::vector<std::string> sections;
    };
    // In "7 3 99 " the ids 7 and 3 are Meat and Veg, and 99 is in no list, so it becomes Other. In
    // "7  3 " the double space makes an empty second piece, which uses up the second line, so 3
    // lands on the third. Line breaks and tabs around a number are ignored and a leading plus is
    // accepted, but "+-3" and "7.5" are no numbers.
    const Case cases[] = {
        {"7 3 99 ", {"Meat", "Veg", "Other"}},
        // The last piece is never read.
        {"7 3 99", {"Meat", "Veg", "unset"}},
        // A piece that is not a number leaves its line alone and shifts nothing.
        {"7 x 3 ", {"Meat", "unset", "Veg"}},
        {"7  3 ", {"Meat", "unset", "Veg"}},
        {"-100 +3 7.5 ", {"Other", "Veg", "unset"}},
        {"7\r\n 3\t +-3 \n", {"Meat", "Veg", "unset"}},
        // More pieces than lines: the extra ones have no line.
        {"3 3 3 7 7 ", {"Veg", "Veg", "Veg"}},
        {"7", {"unset", "unset", "unset"}},
    };
    for (const Case& c : cases) {
        resetLines();
        app.backend().on("/getItemsCategories.php").reply(c.answer);
        run(app.client().getItemCategoroies(dvPanelRecipeDetails::instance->GetItems()));
        EXPECT_EQ(sections(), c.sections) << '"' << c.answer << '"';
        // The button comes on even for "7", where no line gets a section: a successful answer that
        // is not empty is enough.
        EXPECT_TRUE(buttonOn()) << '"' << c.answer << '"';
    }
}

TEST_F(ItemSections, FailureOrAnEmptyAnswerChangesNothing)
{
    // The second answer has a usable body, so it is the status 500 that must stop it from being
    // applied.
    for (auto answer : {platform::ScriptedAnswer::text(""), platform::ScriptedAnswer::text("7 3 ", 500),
                        platform::ScriptedAnswer::connectionError()}) {
        resetLines();
        app.backend().on("/getItemsCategories.php").answer(answer);
        run(app.client().getItemCategoroies({40, 41, 42}));
        EXPECT_EQ(sections(), (std::vector<std::string>{"unset", "unset", "unset"}));
        EXPECT_FALSE(buttonOn());
    }
}

// The item request must run after the category answer has been applied, because it looks its ids
// up in the new lists. These hold Meat and Other, so the id 5 is unknown and becomes "Other".
TEST_F(ItemSections, CategoriesWithRecipesAskForTheOpenRecipesItemsInLineOrder)
{
    app.backend().on("/getCategories.php").reply(R"({"categories":[{"id":7,"category":"Meat"}]})");
    // The space at the end matters: without it the third piece would not be read and the last line
    // would stay "unset".
    app.backend().on("/getItemsCategories.php").reply("7 5 7 ");

    run(app.client().getCategoroies(true));

    auto requests = app.backend().requestsTo("/getItemsCategories.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method(), platform::HttpMethod::Post);
    EXPECT_EQ(requests[0].fieldValues("items[]"), (std::vector<std::string>{"40", "41", "42"}));
    // The same fields as sent on the wire: the brackets of items[] are percent-encoded and the
    // name is repeated for each item.
    EXPECT_EQ(requests[0].formText(), "items%5B%5D=40&items%5B%5D=41&items%5B%5D=42");
    EXPECT_EQ(sections(), (std::vector<std::string>{"Meat", "Other", "Meat"}));
}

// The ids are still 7, 3 and -100 beside a single name. 7 is at position 0 and finds "Other", 3 is
// at position 1 where there is no name, and 99 is not in the list. The lookup must check the
// position against the names, not just against the ids.
TEST_F(ItemSections, ShortNameListFilesUnnamedSectionsUnderOther)
{
    // A fallback from the local list can leave fewer names than ids.
    app.manager()._categories = {"Other"};
    app.backend().on("/getItemsCategories.php").reply("7 3 99 ");
    run(app.client().getItemCategoroies({40, 41, 42}));
    EXPECT_EQ(sections(), (std::vector<std::string>{"Other", "Other", "Other"}));
}

// Passing true would normally lead to the item request. A failed category request ends the
// sequence before that.
TEST_F(ItemSections, NoItemSectionsWhenTheCategoryRequestFails)
{
    app.backend().on("/getCategories.php").failConnection();
    run(app.client().getCategoroies(true));
    EXPECT_TRUE(app.backend().requestsTo("/getItemsCategories.php").empty());
    EXPECT_TRUE(app.log().contains("getCategoroies failed"));
}

// --- Recipe categories ----------------------------------------------------------------------

TEST_F(Catalogue, RecipeCategoriesFillTheCategoriesPanelInAnswerOrder)
{
    app.manager().addSearch();
    // Opening the search can send this same request by itself, so what it recorded is dropped
    // before the scripted one.
    app.backend().clearRequests();
    app.backend().on("/getRecipeCategories.php")
        .reply(R"({"categories":[{"id":5,"category":"Beef","image":"http://127.0.0.1/b.jpg","catorder":2},
                                 {"id":2,"category":"Chicken","image":"http://127.0.0.1/c.jpg","catorder":1}]})");

    run(app.client().getRecipeCategories());

    auto cells = CellLayoutPool::placedCellsOf(dvPanelCategories::instance);
    ASSERT_EQ(cells.size(), 2u);
    // The catorder values are 2 and then 1, so sorting by them would give 2, 5. The answer's own
    // order has to win; catorder is merely carried along in the cell.
    EXPECT_EQ(ids(cells), (std::vector<int>{5, 2}));
    EXPECT_EQ(cells[0].name, "Beef");
    EXPECT_EQ(cells[0].image, "http://127.0.0.1/b.jpg");
    EXPECT_EQ(cells[0].order, 2);
    EXPECT_EQ(cells[0].type, 0);
    EXPECT_TRUE(titles().empty());
    EXPECT_EQ(dvPanelCategories::instance->_hideBeforeScroll->alpha(), 1);
}

// Three outcomes are told apart. An empty body or an empty list shows the dialog and restores the
// scroll, a failed request restores it silently, and an answer that cannot be read or lacks its
// list does neither.
TEST_F(Catalogue, RecipeCategoryFailuresAndEmptyAnswers)
{
    struct Case {
        const char* what;
        platform::ScriptedAnswer answer;
        std::vector<std::string> titles;
        bool restored; // the scroll restore ran and uncovered the panel
    };
    const Case cases[] = {
        {"empty answer", platform::ScriptedAnswer::text(""), {noInternet}, true},
        {"empty list", platform::ScriptedAnswer::text(R"({"categories":[]})"), {noInternet}, true},
        {"failed request", platform::ScriptedAnswer::text("", 503), {}, true},
        {"no connection", platform::ScriptedAnswer::connectionError(), {}, true},
        {"no list", platform::ScriptedAnswer::text(R"({"rows":[]})"), {}, false},
        {"not JSON", platform::ScriptedAnswer::text("{\"categories\":[{\"id\":1,"), {}, false},
    };
    for (const Case& c : cases) {
        // A restart for each case, because the dialog titles are compared as a whole and the panel
        // must start out covered again.
        app.restart();
        app.backend().on("/getRecipeCategories.php").answer(c.answer);
        // Opens the search, which sends the request itself, so the answer has to be scripted
        // before this call.
        app.manager().addSearch();
        app.step(4);
        EXPECT_EQ(app.dialogTitles(), c.titles) << c.what;
        EXPECT_TRUE(CellLayoutPool::placedCells().empty()) << c.what;
        EXPECT_EQ(dvPanelCategories::instance->_hideBeforeScroll->alpha() == 1, c.restored) << c.what;
    }
}

TEST_F(Catalogue, RecipeCategoriesReportAnEarlierImageFailure)
{
    // Stands for an image that failed earlier. The recipe categories arrive properly here, and the
    // dialog must still appear because of this flag.
    app.manager().connectionerror = true;
    app.backend().on("/getRecipeCategories.php").reply(R"({"categories":[{"id":5,"category":"Beef"}]})");
    run(app.client().getRecipeCategories());
    EXPECT_EQ(titles(), std::vector<std::string>{"Recipe Categories"});
    EXPECT_EQ(app.dialogHistory()[0].message,
              "Oops!  It appears that our database is sleeping on the job. Please try again.");
}

// --- Recipe lists ------------------------------------------------------------------------------

TEST_F(Catalogue, RecipeListsAreSortedByRecorderOnlyWhenTheSumIsOneOrMore)
{
    // The recorder values are added up, and the list is sorted by them only if the sum is at least
    // 1. 3 + 1 + 2 = 6 sorts to 10, 20, 30; 5 - 5 = 0 and 2 - 5 = -3 keep the server's order.
    struct Case {
        const char* what;
        std::vector<std::array<int, 3>> recipes; // id, recorder, hidden
        std::vector<int> shown;
    };
    const Case cases[] = {
        {"all zero: server order", {{3, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {3, 1, 2}},
        {"3, 1, 2: sorted", {{30, 3, 0}, {10, 1, 0}, {20, 2, 0}}, {10, 20, 30}},
        {"5 and -5 sum 0: server order", {{5, 5, 0}, {6, -5, 0}}, {5, 6}},
        {"negative sum: server order", {{5, 2, 0}, {6, -5, 0}}, {5, 6}},
        {"hidden skipped, order kept", {{1, 0, 0}, {2, 0, 1}, {3, 0, 0}}, {1, 3}},
        {"repeated id shown once", {{1, 1, 0}, {1, 2, 0}, {4, 3, 0}}, {1, 4}},
        {"no entries", {}, {}},
    };
    for (const Case& c : cases) {
        // Leaves the panel the previous case opened, so that finding panel 4 afterwards is the
        // work of this answer. The case without entries opens it too, with no cells.
        app.manager().home();
        app.backend().on("/getRecipesCatListOrder.php").reply(recipeAnswer(c.recipes));

        run(app.client().getRecipes(9, "/getRecipesCatListOrder.php"));

        EXPECT_EQ(app.shownPanel(), 4) << c.what;
        auto cells = CellLayoutPool::placedCellsOf(dvPanelRecipes::instance);
        EXPECT_EQ(ids(cells), c.shown) << c.what;
        EXPECT_TRUE(titles().empty()) << c.what;
    }
}

// Also pins the request: the id is sent twice, plain as "4" and between colons as ":4:". The
// cell's order is the cat_id, 100 + 8 = 108.
TEST_F(Catalogue, RecipeListCellsCarryTheThumbnailAndOrder)
{
    app.backend().on("/getRecipesByTime.php").reply(recipeAnswer({{8, 0, 0}}));
    run(app.client().getRecipes(4, "/getRecipesByTime.php"));

    auto requests = app.backend().requestsTo("/getRecipesByTime.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fields(), (std::vector<platform::FormField>{{"id", "4"}, {"idlist", ":4:"}}));
    auto cells = CellLayoutPool::placedCellsOf(dvPanelRecipes::instance);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].name, "Recipe 8");
    EXPECT_EQ(cells[0].image, "t8.jpg");
    EXPECT_EQ(cells[0].order, 108);
    EXPECT_EQ(cells[0].type, 1);
    ASSERT_TRUE(app.client().rowsRecipes.recipes.has_value());
    EXPECT_EQ(app.client().rowsRecipes.recipes->size(), 1u);
}

// Only the empty answer brings up a dialog, and its title depends on whether the device is online.
// The failed and unreadable answers leave a log line instead.
TEST_F(Catalogue, RecipeListFailuresAndUnreadableAnswers)
{
    struct Case {
        const char* what;
        platform::ScriptedAnswer answer;
        bool online;
        std::vector<std::string> titles;
        const char* logged; // a debug line the failure leaves, or null
    };
    const Case cases[] = {
        {"empty answer", platform::ScriptedAnswer::text(""), true, {"Recipes"}, nullptr},
        {"empty answer offline", platform::ScriptedAnswer::text(""), false, {noInternet}, nullptr},
        {"failed request", platform::ScriptedAnswer::text("", 404), true, {}, "getRecipes failed: HTTP/1.1 404"},
        {"unreachable server", platform::ScriptedAnswer::connectionError(), true, {}, "getRecipes failed"},
        {"not JSON", platform::ScriptedAnswer::text("Fatal error: database gone"), true, {}, "unreadable"},
        {"bare array", platform::ScriptedAnswer::text(R"([{"id":1}])"), true, {}, "unreadable"},
        {"wrong field type", platform::ScriptedAnswer::text(R"({"recipes":[{"id":"one"}]})"), true, {},
         "unreadable"},
        {"no list", platform::ScriptedAnswer::text(R"({"rows":[]})"), true, {}, nullptr},
    };
    for (const Case& c : cases) {
        app.manager().home();
        app.log().clear();
        app.setOnline(c.online);
        // The history grows through all the cases, so the titles are compared from this position
        // on.
        std::size_t dialogsBefore = app.dialogHistory().size();
        app.backend().on("/getRecipesCatListOrder.php").answer(c.answer);

        run(app.client().getRecipes(9, "/getRecipesCatListOrder.php"));

        std::vector<std::string> shown;
        for (std::size_t i = dialogsBefore; i < app.dialogHistory().size(); ++i)
            shown.push_back(app.dialogHistory()[i].title);
        EXPECT_EQ(shown, c.titles) << c.what;
        // Nothing opens and nothing is placed.
        EXPECT_EQ(app.shownPanel(), 0) << c.what;
        EXPECT_TRUE(CellLayoutPool::placedCellsOf(dvPanelRecipes::instance).empty()) << c.what;
        // A null entry skips the check; it does not claim that nothing was logged.
        if (c.logged) {
            EXPECT_TRUE(app.log().contains(c.logged)) << c.what;
        }
    }
    app.setOnline(true);
}

// Answers of answerReadOnWorkersFrom bytes or more are read by a worker, shorter ones at once.
// Both must give the same cells and the same refusal, and the worker may cost at most one extra
// frame.
TEST_F(Catalogue, ALongListAnswerIsReadOffTheFrameAndPlacedWhole)
{
    std::vector<std::array<int, 3>> many;
    for (int id = 1; id <= 600; ++id)
        many.push_back({id, 0, 0});
    const std::string longList = recipeAnswer(many);
    // Guards the test itself: if the limit were raised above the size of 600 recipes, the long
    // list would no longer take the worker's path.
    ASSERT_GE(longList.size(), answerReadOnWorkersFrom);
    std::string longJunk(answerReadOnWorkersFrom + 10, 'x');

    // Frames from the start of the request to its end.
    auto framesFor = [&](const std::string& answer) {
        app.manager().home();
        app.log().clear();
        app.backend().on("/getRecipesCatListOrder.php").reply(answer);
        // Started by hand and not through run(), because the frames have to be counted.
        app.client().startSequence(app.client().getRecipes(9, "/getRecipesCatListOrder.php"));
        int frames = 0;
        while (app.client().runningSequenceCount() > 0 && frames < 30) {
            app.step();
            ++frames;
        }
        return frames;
    };
    int shortFrames = framesFor(recipeAnswer({{1, 0, 0}, {2, 0, 0}}));
    EXPECT_EQ(ids(CellLayoutPool::placedCellsOf(dvPanelRecipes::instance)), (std::vector<int>{1, 2}));

    // Read by a worker: placed in the frame the reading ends, at most one
    // after a short answer's (how soon within it depends on the worker).
    const int longFrames = framesFor(longList);
    // The worker may finish before the same frame looks for its result or just after, so both
    // counts are right. A fixed number would make the test depend on timing.
    EXPECT_GE(longFrames, shortFrames);
    EXPECT_LE(longFrames, shortFrames + 1);
    auto cells = CellLayoutPool::placedCellsOf(dvPanelRecipes::instance);
    ASSERT_EQ(cells.size(), 600u);
    EXPECT_EQ(cells.front().id, 1);
    EXPECT_EQ(cells.back().name, "Recipe 600");

    framesFor(longJunk);
    EXPECT_TRUE(app.log().contains("getRecipes answer unreadable")) << "read off the frame, refused the same way";
    // The 600 cells of the list before must be gone as well.
    EXPECT_TRUE(CellLayoutPool::placedCellsOf(dvPanelRecipes::instance).empty());
}

// A short answer is ready at once, while a long one that arrived earlier may still be with its
// worker. The short one must not overtake it: the list that arrived last is the one that stays,
// whichever was requested first.
TEST_F(Catalogue, ListAnswersAreAppliedInTheOrderTheyArriveWhateverTheirSize)
{
    // A long answer is read on a worker, a short one at once.
    auto listFrom = [](int first, int count) {
        std::vector<std::array<int, 3>> recipes;
        for (int id = first; id < first + count; ++id)
            recipes.push_back({id, 0, 0});
        return recipeAnswer(recipes);
    };
    // The ids of A run from 1000 and those of B from 5000, at most 600 each, so the ranges never
    // meet and an id tells which list it came from.
    const std::string longA = listFrom(1000, 600), shortA = listFrom(1000, 1);
    const std::string longB = listFrom(5000, 600), shortB = listFrom(5000, 1);
    ASSERT_GE(longA.size(), answerReadOnWorkersFrom);
    ASSERT_LT(shortA.size(), answerReadOnWorkersFrom);

    const std::string pathA = "/getRecipesCatListOrder.php", pathB = "/getRecipesByTime.php";
    struct Case {
        const char* what;
        const std::string& answerA;
        const std::string& answerB;
        // The answers in the order they are let go; the second goes this
        // many frames after the first.
        std::string firstOut, secondOut;
        int framesBetween;
        // First id of the list released second: 5000 if that is B, 1000 if it is A.
        int lastFirstId;
    };
    const Case cases[] = {
        {"long then short, same frame", longA, shortB, pathA, pathB, 0, 5000},
        {"long then short, a frame apart", longA, shortB, pathA, pathB, 1, 5000},
        {"short then long, same frame", shortA, longB, pathA, pathB, 0, 5000},
        {"long then long, same frame", longA, longB, pathA, pathB, 0, 5000},
        {"the later request's long answer first, then the earlier's short one", shortA, longB, pathB, pathA, 1, 1000},
        {"the later request's short answer first, then the earlier's long one", longA, shortB, pathB, pathA, 1, 1000},
    };
    for (const Case& c : cases) {
        app.manager().home();
        // Both answers are held until both requests have arrived, so the releases below alone
        // decide the order of arrival.
        app.backend().on(pathA).reply(c.answerA).hold();
        app.backend().on(pathB).reply(c.answerB).hold();
        app.client().startSequence(app.client().getRecipes(1, pathA));
        app.client().startSequence(app.client().getRecipes(2, pathB));
        ASSERT_TRUE(app.stepUntil([&] { return app.backend().heldCount() == 2; }, 10)) << c.what;

        app.backend().release(c.firstOut);
        // With 0 frames between them, both answers are let go before the next frame runs.
        app.step(c.framesBetween);
        app.backend().release(c.secondOut);
        ASSERT_TRUE(app.stepUntil([&] { return app.client().runningSequenceCount() == 0; }, 30)) << c.what;

        ASSERT_TRUE(app.client().rowsRecipes.recipes.has_value()) << c.what;
        ASSERT_FALSE(app.client().rowsRecipes.recipes->empty()) << c.what;
        EXPECT_EQ(app.client().rowsRecipes.recipes->front().id, c.lastFirstId) << c.what;
        // Each list empties the rows before it places its own, so only the
        // list applied last has cells.
        auto cells = CellLayoutPool::placedCells();
        ASSERT_FALSE(cells.empty()) << c.what;
        // The whole range is checked, since a single cell from the other list would mean that the
        // two were mixed.
        for (const PlacedCell& cell : cells)
            EXPECT_TRUE(cell.id >= c.lastFirstId && cell.id < c.lastFirstId + 600) << c.what << ": cell " << cell.id;
    }
}

// Answers wait for those that arrived before them, so a long one whose sequence ends during the
// reading must give up its place. Otherwise the short list behind it would never be applied and
// its sequence would still be running after 30 frames.
TEST_F(Catalogue, AListWhoseRequesterStopsWhileItIsReadHoldsUpNoLaterAnswer)
{
    std::vector<std::array<int, 3>> many;
    for (int id = 1000; id < 1600; ++id)
        many.push_back({id, 0, 0});
    struct Case {
        const char* what;
        // Ends the requester of the long list while a worker reads it.
        bool destroyed;
    };
    const Case cases[] = {
        {"the main manager's sequences are stopped, as by a panel change", false},
        {"the requester's object is destroyed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the second case could pass on the rows with id 5000 left by the first.
        app.client().rowsRecipes.recipes.reset();
        app.backend().on("/getRecipesCatListOrder.php").reply(recipeAnswer(many)).hold();
        app.backend().on("/getRecipesByTime.php").reply(recipeAnswer({{5000, 0, 0}})).hold();
        platform::ui::SceneObject& holder = app.app().scene().createRoot("Requester");
        // The long request runs on this component and not on the client, so it can be ended
        // without touching the short one, and the client's sequence count covers the short one
        // alone. The fading group just serves as a component that can be destroyed with its
        // object.
        platform::Component& requester =
            c.destroyed ? static_cast<platform::Component&>(holder.addComponent<platform::ui::FadingGroup>())
                        : static_cast<platform::Component&>(app.manager());
        requester.startSequence(app.client().getRecipes(1, "/getRecipesCatListOrder.php"));
        app.client().startSequence(app.client().getRecipes(2, "/getRecipesByTime.php"));
        ASSERT_TRUE(app.stepUntil([&] { return app.backend().heldCount() == 2; }, 10));
        app.backend().release("/getRecipesCatListOrder.php");
        // One frame for the long answer to reach its sequence, so that the requester ends after
        // the arrival and not while still waiting for it.
        app.step();
        if (c.destroyed)
            holder.destroy();
        else
            app.manager().stopAllSequences();
        app.backend().release("/getRecipesByTime.php");
        ASSERT_TRUE(app.stepUntil([&] { return app.client().runningSequenceCount() == 0; }, 30));
        ASSERT_TRUE(app.client().rowsRecipes.recipes.has_value());
        EXPECT_EQ(app.client().rowsRecipes.recipes->front().id, 5000);
        // The other case has already destroyed the holder, and the reference must not be used
        // again there.
        if (!c.destroyed)
            holder.destroy();
        app.step();
    }
}

// The counterpart of the recipe category test: a readable list still brings up a dialog if the
// flag was set before, here under the title "Recipes".
TEST_F(Catalogue, RecipeListReportsAnEarlierImageFailure)
{
    app.manager().connectionerror = true;
    app.backend().on("/getRecipesCatListOrder.php").reply(recipeAnswer({{1, 0, 0}}));
    run(app.client().getRecipes(9, "/getRecipesCatListOrder.php"));
    EXPECT_EQ(titles(), std::vector<std::string>{"Recipes"});
}

// --- Cooking times ---------------------------------------------------------------------------------

TEST_F(Catalogue, CookingTimesOpenTheirPanelWithOneCellPerEntry)
{
    app.backend().on("/getCookingTimes.php").reply(R"({"categories":[{"id":7,"title":"Quick"},{"id":8,"title":"Slow"}]})");
    run(app.client().getCookingTimes());

    auto requests = app.backend().requestsTo("/getCookingTimes.php");
    ASSERT_EQ(requests.size(), 1u);
    // REQUEST_METHOD is sent as an ordinary form field with the value POST.
    EXPECT_EQ(requests[0].fields(), (std::vector<platform::FormField>{{"REQUEST_METHOD", "POST"}}));
    EXPECT_EQ(app.shownPanel(), 5);
    auto cells = CellLayoutPool::placedCellsOf(dvPanelCookingTimes::instance);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].name, "Quick");
    EXPECT_EQ(cells[0].type, 2);
    // The entries carry no image, which leaves the cell's image empty.
    EXPECT_EQ(cells[0].image, "");
}

// An empty list is a valid answer and opens the panel, unlike an empty body or a missing list. No
// case shows a dialog, not even the failed connection.
TEST_F(Catalogue, CookingTimeAnswers)
{
    struct Case {
        const char* what;
        platform::ScriptedAnswer answer;
        bool opened;
    };
    const Case cases[] = {
        {"empty list", platform::ScriptedAnswer::text(R"({"categories":[]})"), true},
        {"no list", platform::ScriptedAnswer::text(R"({})"), false},
        {"empty answer", platform::ScriptedAnswer::text(""), false},
        {"not JSON", platform::ScriptedAnswer::text("nope"), false},
        {"failed", platform::ScriptedAnswer::connectionError(), false},
    };
    for (const Case& c : cases) {
        // The first case opens panel 5, so without going home the later cases would find it still
        // shown.
        app.manager().home();
        app.backend().on("/getCookingTimes.php").answer(c.answer);
        run(app.client().getCookingTimes());
        EXPECT_EQ(app.shownPanel() == 5, c.opened) << c.what;
        EXPECT_TRUE(titles().empty()) << c.what;
    }
}

} // namespace
} // namespace brazzly
