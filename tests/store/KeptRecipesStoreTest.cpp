/*
 * Checks the favourites and the meal planner of the local store on a running app: which rows are
 * written, which dialogs appear and whether a recipe's ingredients go onto the shopping list. The
 * fixture gives the recipe page a single ingredient, so each request for the ingredients can be
 * counted by one call to the fake backend. Dialogs are read from a growing history through
 * newDialogs, which also marks them as seen; a test that wants only the dialogs of its next step
 * has to call it first.
 */
#include "tests/support/app/AppHarness.h"

#include "browse/dvPanelRecipeDetails.h"
#include "platform/dialogs/Dialog.h"
#include "platform/dialogs/DialogService.h"
#include "store/dvLocalDatabase.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

const char* const plannerAdded =
    "We\u2019ve added the Ingredients to your Shopping List and the recipe has been added to your Meal Planner";
const char* const ingredientsAdded = "We\u2019ve added the Ingredients to your Shopping List";
const char* const doublingQuestion =
    "This has already been added to your shopping list, did you want to double the recipe?";
// The recipe page's one ingredient in these tests; when the store asks for
// the page's ingredients, it goes onto the shopping list and is reported.
constexpr int pageItem = 99;

// The favourites and meal-planner store on a running app.
class KeptRecipesStore : public ::testing::Test {
protected:
    // The log is cleared and the dialogs so far are counted as seen only after the start has
    // settled, so the tests meet neither start-up lines nor start-up dialogs.
    void SetUp() override
    {
        app.markOnboardingSeen();
        app.start();
        app.step(2);
        app.log().clear();
        seen = app.dialogHistory().size();
        recipeingredient onion;
        onion.item = pageItem;
        onion.value = 1;
        onion.ingname = "onion";
        onion.category = "Veg";
        // Set after the start, on the page object of the running app, where the store finds the
        // ingredients.
        dvPanelRecipeDetails::instance->recipeingredients = {onion};
    }

    // How often the store asked the recipe page for its ingredients.
    std::size_t ingredientsAsked()
    {
        // The page reports each ingredient it adds; with one ingredient, one request means the
        // store asked once.
        return app.backend().requestsTo("/updateIngredientAdded.php").size();
    }

    dvLocalDatabase& store() { return app.store(); }

    // Reads a whole table. A failed read is recorded as a test failure and gives an empty list, so
    // callers check the size before they index.
    template <class Record>
    std::vector<Record> rows()
    {
        auto read = store().dynamicDB->selectAll<Record>();
        EXPECT_TRUE(read) << read.errorText();
        return read ? std::move(read).value() : std::vector<Record>{};
    }

    // Dialogs shown since the last call (or since the start), oldest first.
    std::vector<platform::Dialog> newDialogs()
    {
        // With seen at 2 and four dialogs in the history, this returns the last two and moves seen
        // to 4. The history itself is never cut.
        const auto& all = app.dialogHistory();
        std::vector<platform::Dialog> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        return fresh;
    }

    void putOnShoppingList(int recipeid, int item, float value, int state)
    {
        // The item number doubles as the row's id, so two rows with the same item cannot be
        // stored, even for different recipes.
        bz_shopping row{item, item, recipeid, "g", "", value, "Item " + std::to_string(item), state, "Meat"};
        ASSERT_TRUE(store().dynamicDB->insert(row));
    }

    AppHarness app;
    std::size_t seen = 0;
};

TEST_F(KeptRecipesStore, AFavouriteIsAddedOnceAndRefusedAfterwards)
{
    EXPECT_FALSE(store().doesFavExist(12));

    // Both calls use id 12 with different names and pictures: the id alone decides that the recipe
    // is already kept, and the second call must not overwrite the first.
    store().InsertFavRecord(12, "Nan's Ribs", "http://pictures/ribs.jpg");
    store().InsertFavRecord(12, "Other Ribs", "http://pictures/other.jpg");

    auto dialogs = newDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].title, "Recipe Added");
    EXPECT_EQ(dialogs[0].message, "Added to Favorites list");
    EXPECT_EQ(dialogs[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(dialogs[1].title, "Recipe Exists");
    EXPECT_EQ(dialogs[1].message, "Already in your Favorites List");
    EXPECT_EQ(dialogs[1].buttons, std::vector<std::string>{"OK"});
    auto favourites = rows<bz_favs>();
    ASSERT_EQ(favourites.size(), 1u);
    EXPECT_EQ(favourites[0].id, 12);
    EXPECT_EQ(favourites[0].name, "Nan's Ribs") << "the first addition stays";
    EXPECT_EQ(favourites[0].image, "http://pictures/ribs.jpg");
    EXPECT_TRUE(store().doesFavExist(12));
    EXPECT_FALSE(store().doesFavExist(13));
}

TEST_F(KeptRecipesStore, TextsAreStoredExactlyAsGiven)
{
    // Quotes and SQL words in a name must neither break nor steer a statement.
    const std::string names[] = {"Nan's \"Best\" Ribs", "x'); DROP TABLE bz_favs; --", "Br\u00fbl\u00e9e % _ ?"};
    // Ids rise with the position in names, so row i of either table is compared with names[i]
    // below.
    int id = 1;
    for (const std::string& name : names) {
        store().InsertFavRecord(id, name, name + ".jpg");
        // The false turns off the planner's alert, which this test does not look at.
        store().InsertToCookRecord(id, name, name + ".jpg", false);
        ++id;
    }

    auto favourites = rows<bz_favs>();
    auto planned = rows<bz_tocook>();
    ASSERT_EQ(favourites.size(), 3u);
    ASSERT_EQ(planned.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(favourites[i].name, names[i]);
        EXPECT_EQ(favourites[i].image, names[i] + ".jpg");
        EXPECT_EQ(planned[i].name, names[i]);
    }
}

// Both tables get the same three ids, so one expected list serves for both.
TEST_F(KeptRecipesStore, DeletingRemovesOnlyThatRecipe)
{
    struct Case {
        const char* what;
        int deleted;
        std::vector<int> left;
    };
    const Case cases[] = {
        {"a kept recipe", 2, {1, 3}},
        {"an id not kept: nothing changes", 9, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // The first case leaves only two rows, so the tables are emptied and filled anew each
        // time.
        ASSERT_TRUE(store().dynamicDB->removeAll<bz_favs>());
        ASSERT_TRUE(store().dynamicDB->removeAll<bz_tocook>());
        for (int id : {1, 2, 3}) {
            ASSERT_TRUE(store().dynamicDB->insert(bz_favs{id, "Fav " + std::to_string(id), ""}));
            ASSERT_TRUE(store().dynamicDB->insert(bz_tocook{id, "Cook " + std::to_string(id), ""}));
        }

        store().deleteFavRecord(c.deleted);
        store().deleteToCookRecord(c.deleted);

        std::vector<int> favourites;
        for (const bz_favs& row : rows<bz_favs>())
            favourites.push_back(row.id);
        std::vector<int> planned;
        for (const bz_tocook& row : rows<bz_tocook>())
            planned.push_back(row.id);
        EXPECT_EQ(favourites, c.left) << c.what;
        EXPECT_EQ(planned, c.left) << c.what;
        // Holds for id 9 as well, which was never there.
        EXPECT_FALSE(store().doesFavExist(c.deleted)) << c.what;
        EXPECT_FALSE(store().doesToCookExist(c.deleted)) << c.what;
    }
}

// One recipe goes into each list, so a mix-up of the two after the restart would show.
TEST_F(KeptRecipesStore, KeptRecipesOutliveARestart)
{
    store().InsertFavRecord(5, "Brisket", "brisket.jpg");
    store().InsertToCookRecord(6, "Pulled Pork", "pork.jpg", false);

    app.restart();
    app.step(2);

    EXPECT_TRUE(store().doesFavExist(5));
    EXPECT_TRUE(store().doesToCookExist(6));
    EXPECT_FALSE(store().doesToCookExist(5)) << "the two lists are apart";
}

// The ingredients are added in all four cases. Being planned already changes only the wording of
// the alert, and showmessage decides only whether there is one.
TEST_F(KeptRecipesStore, TheMealPlannerAddsTheIngredientsAndTellsWhatItDid)
{
    struct Case {
        const char* what;
        bool planned;     // in the meal planner before
        bool showmessage;
        const char* message; // the alert expected, or null for none
    };
    const Case cases[] = {
        {"new recipe", false, true, plannerAdded},
        {"new recipe, no message", false, false, nullptr},
        {"planned already", true, true, ingredientsAdded},
        {"planned already, no message", true, false, nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(store().dynamicDB->removeAll<bz_tocook>());
        if (c.planned) {
            ASSERT_TRUE(store().dynamicDB->insert(bz_tocook{7, "Smoked Wings", "wings.jpg"}));
        }
        // Called for its side effect: dialogs of the previous case count as seen.
        newDialogs();
        // Requests pile up over the cases, so each one is measured against the count before it.
        const std::size_t asked = ingredientsAsked();

        store().InsertToCookRecord(7, "Smoked Wings", "wings.jpg", c.showmessage);

        EXPECT_EQ(ingredientsAsked(), asked + 1) << c.what << ": the ingredients go to the list";
        auto dialogs = newDialogs();
        if (c.message) {
            ASSERT_EQ(dialogs.size(), 1u) << c.what;
            EXPECT_EQ(dialogs[0].kind, platform::DialogKind::Alert) << c.what;
            EXPECT_EQ(dialogs[0].title, "Added Smoked Wings") << c.what;
            EXPECT_EQ(dialogs[0].message, c.message) << c.what;
            EXPECT_EQ(dialogs[0].buttons, std::vector<std::string>{"OK"}) << c.what;
        } else {
            EXPECT_TRUE(dialogs.empty()) << c.what;
        }
        auto planned = rows<bz_tocook>();
        // A recipe that was planned before must not get a second row.
        ASSERT_EQ(planned.size(), 1u) << c.what;
        EXPECT_EQ(planned[0].id, 7) << c.what;
        EXPECT_EQ(planned[0].image, "wings.jpg") << c.what;
    }
}

// The planner row is written at once, while the ingredients wait for the answer to the question.
// Each answer starts from emptied tables with two rows of recipe 7.
TEST_F(KeptRecipesStore, ARecipeOnTheShoppingListAsksToDoubleAndIsPlannedAtOnce)
{
    for (const char* answer : {"No", "Yes"}) {
        ASSERT_TRUE(store().dynamicDB->removeAll<bz_tocook>());
        ASSERT_TRUE(store().dynamicDB->removeAll<bz_shopping>());
        // Ticked off and hidden rows count as being on the list.
        putOnShoppingList(7, 1, 250, 1);
        putOnShoppingList(7, 2, 0, 2);
        newDialogs();
        const std::size_t asked = ingredientsAsked();

        store().InsertToCookRecord(7, "Smoked Wings", "wings.jpg", true);

        EXPECT_EQ(ingredientsAsked(), asked) << answer << ": nothing is added before the answer";
        EXPECT_EQ(rows<bz_tocook>().size(), 1u) << answer << ": planned without waiting";
        auto dialogs = newDialogs();
        ASSERT_EQ(dialogs.size(), 1u) << answer;
        EXPECT_EQ(dialogs[0].kind, platform::DialogKind::Confirmation) << answer;
        EXPECT_EQ(dialogs[0].title, "Shopping List") << answer;
        EXPECT_EQ(dialogs[0].message, doublingQuestion) << answer;
        EXPECT_EQ(dialogs[0].buttons, (std::vector<std::string>{"Yes", "No"})) << answer;

        ASSERT_TRUE(app.app().dialogs().answer(answer));
        // Gives the app time to act on the answer before the tables are read.
        app.step(2);

        const bool yes = std::string(answer) == "Yes";
        EXPECT_EQ(ingredientsAsked(), asked + (yes ? 1 : 0)) << answer;
        auto shopping = rows<bz_shopping>();
        // The two rows put there before, plus the onion as item 99 on yes.
        ASSERT_EQ(shopping.size(), yes ? 3u : 2u) << answer << ": the page's ingredient only on yes";
        // Doubling does not multiply the stored amount: 250 stays 250, because the page's
        // ingredient is another item and gets its own row.
        EXPECT_FLOAT_EQ(shopping[0].value, 250) << answer << ": the rows there stay as they were";
        EXPECT_TRUE(newDialogs().empty()) << answer << ": no message besides the question";
    }
}

// Here the recipe is in both places beforehand. The question about the shopping list is the only
// dialog, and the new picture is not taken over.
TEST_F(KeptRecipesStore, ARecipePlannedAndOnTheListStaysOneRow)
{
    ASSERT_TRUE(store().dynamicDB->insert(bz_tocook{7, "Smoked Wings", "wings.jpg"}));
    putOnShoppingList(7, 1, 250, 0);

    store().InsertToCookRecord(7, "Smoked Wings", "other.jpg", true);

    auto planned = rows<bz_tocook>();
    ASSERT_EQ(planned.size(), 1u);
    EXPECT_EQ(planned[0].image, "wings.jpg");
    auto dialogs = newDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Shopping List");
}

TEST_F(KeptRecipesStore, AFailedWriteIsNotAnnouncedAsDone)
{
    // Without their tables every statement on the two lists fails.
    ASSERT_TRUE(store().dynamicDB->execute("DROP TABLE bz_favs"));
    ASSERT_TRUE(store().dynamicDB->execute("DROP TABLE bz_tocook"));

    store().InsertFavRecord(3, "Brisket", "brisket.jpg");
    store().InsertToCookRecord(3, "Brisket", "brisket.jpg", true);
    store().deleteFavRecord(3);
    store().createFavRecords();

    auto dialogs = newDialogs();
    // Four calls, one dialog: only the planner call has something true to report, because the
    // ingredients did reach the list.
    ASSERT_EQ(dialogs.size(), 1u) << "no \"Recipe Added\" for a favourite that was not stored";
    EXPECT_EQ(dialogs[0].title, "Added Brisket");
    EXPECT_EQ(dialogs[0].message, ingredientsAdded) << "the planner row was not stored";
    // createFavRecords could not read its table, and the list in memory stays empty.
    EXPECT_TRUE(store().favslist.empty());
    EXPECT_TRUE(app.log().contains("bz_favs failed"));
}

} // namespace
} // namespace brazzly
