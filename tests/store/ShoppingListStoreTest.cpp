/*
 * Runs the shopping-list store inside a started app and checks what it leaves in its two tables,
 * the shopping rows and their plurals. Tests write through the store's own calls, or put rows
 * straight into the database when they need a state those calls would not produce, then read both
 * tables back in row-number order. Later tests follow the same data outwards: into the category
 * names and ids held by the manager, the open shopping panel, and the client's sequences, which
 * need the app stepped before their results are checked. Each test gets a fresh fixture, so none
 * relies on another's rows.
 */
#include "tests/support/app/AppHarness.h"

#include "api/dvDatabseManager.h"
#include "app/bzyPanel.h"
#include "app/dinevoManager.h"
#include "browse/dvPanelRecipeDetails.h"
#include "lists/categoryItem.h"
#include "lists/dvPanelShopping.h"
#include "lists/ingredient.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"
#include "store/dvLocalDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace brazzly {
namespace {

// Given as the row number, this makes the store number the row itself; an ordinary number such as
// 40 is stored as given.
constexpr int nextId = -99999999;

// One ingredient as a recipe hands it to the store.
struct Line {
    int item;
    // 0 stands for no quantity, and adding the ingredient again leaves it at 0.
    float value;
    std::string type;
    std::string name;
    std::string plural;
    std::string category;
};

// The three cover a weight, a spoon measure without a plural, and an ingredient with neither
// quantity nor unit.
const std::vector<Line> ribs = {
    {12, 600, "g", "pork rib", "pork ribs", "Meat"},
    {30, 2, "tbsp", "honey", "", "Pantry"},
    {41, 0, "", "salt", "", "Pantry"},
};

// The shopping-list store on a running app.
class ShoppingListStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.markOnboardingSeen();
        app.start();
        app.step(2);
    }

    dvLocalDatabase& store() { return app.store(); }

    // The plural comes from the argument and `line.plural` is ignored, so a test can add the same
    // ingredient again under another plural.
    void add(const Line& line, int recipe, const std::string& plural)
    {
        store().InsertShoppingRecord(line.item, recipe, line.value, line.type, "", line.name, plural, line.category,
                                     nextId, 0);
    }

    void addRecipe(const std::vector<Line>& lines, int recipe)
    {
        for (const Line& line : lines)
            add(line, recipe, line.plural);
    }

    // Sorted by row number, so an index in the result follows the numbering and not the order
    // SQLite happens to return. A failed read is reported as a test failure and gives an empty
    // list, so the caller carries on.
    std::vector<bz_shopping> rows()
    {
        auto read = store().dynamicDB->select<bz_shopping>("SELECT * FROM bz_shopping ORDER BY id");
        EXPECT_TRUE(read) << read.errorText();
        return read ? std::move(read).value() : std::vector<bz_shopping>{};
    }

    std::vector<bz_shopping_plural> plurals()
    {
        auto read = store().dynamicDB->select<bz_shopping_plural>("SELECT * FROM bz_shopping_plural ORDER BY id");
        EXPECT_TRUE(read) << read.errorText();
        return read ? std::move(read).value() : std::vector<bz_shopping_plural>{};
    }

    std::vector<int> ids()
    {
        std::vector<int> found;
        for (const bz_shopping& row : rows())
            found.push_back(row.id);
        return found;
    }

    // Writes to the table directly, past the store's merging and numbering: it can create two rows
    // for one recipe and item, and it adds no plural row. A failed insert ends only this helper,
    // not the test that called it.
    void insertRow(int id, int item, int recipe, int state = 0, std::string category = "Meat")
    {
        ASSERT_TRUE(store().dynamicDB->insert(bz_shopping{id, item, recipe, "", "", 1, "thing", state, category}));
    }

    AppHarness app;
};

TEST_F(ShoppingListStore, AddingARecipeTwiceDoublesItsRowsAndKeepsTicks)
{
    addRecipe(ribs, 5);
    ASSERT_EQ(rows().size(), 3u);
    // Updates and deletions take the recipe before the item, while insertion takes the item first.
    // Here the ribs (item 12) of recipe 5 are ticked, and -1 leaves their 600 g alone.
    ASSERT_TRUE(store().updateShoppingRecord(5, 12, 1, -1));

    // The second addition brings a new plural for the ribs.
    add(ribs[0], 5, "racks of ribs");
    add(ribs[1], 5, "");
    add(ribs[2], 5, "");

    std::vector<bz_shopping> stored = rows();
    ASSERT_EQ(stored.size(), 3u) << "one row per ingredient of the recipe";
    // 600 already stored plus 600 added again; the honey likewise goes from 2 to 4.
    EXPECT_EQ(stored[0].value, 1200.0f);
    EXPECT_EQ(stored[0].state, 1) << "a ticked-off row stays ticked off";
    EXPECT_EQ(stored[0].type, "g");
    EXPECT_EQ(stored[1].value, 4.0f);
    EXPECT_EQ(stored[1].state, 0);
    EXPECT_EQ(stored[2].value, 0.0f) << "no quantity stays none";

    std::vector<bz_shopping_plural> names = plurals();
    ASSERT_EQ(names.size(), 3u) << "one plural row per shopping row";
    EXPECT_EQ(names[0].id, stored[0].id);
    EXPECT_EQ(names[0].item, 12);
    EXPECT_EQ(names[0].plural, "racks of ribs");
}

// A row is identified by recipe and item together, so the quantities are not merged into one row
// of 1200.
TEST_F(ShoppingListStore, TheSameIngredientOfTwoRecipesKeepsTwoRows)
{
    add(ribs[0], 5, "pork ribs");
    add(ribs[0], 8, "pork ribs");

    std::vector<bz_shopping> stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].recipeid, 5);
    EXPECT_EQ(stored[1].recipeid, 8);
    EXPECT_EQ(stored[0].value, 600.0f);
    EXPECT_EQ(stored[1].value, 600.0f);
}

TEST_F(ShoppingListStore, RowNumbersFollowTheHighestNumber)
{
    // The call gives the next free number, one above the highest in use, so an empty table gives
    // 1.
    EXPECT_EQ(store().getMaxShoppingLIST(), 1);
    for (int item = 1; item <= 5; ++item)
        add({item, 1, "", "thing", "", "Meat"}, 5, "");
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4, 5}));

    store().deleteShoppingRecord(5, 3);
    add({6, 1, "", "thing", "", "Meat"}, 5, "");
    // Number 3 is not filled again, because 5 was still the highest when item 6 arrived.
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4, 5, 6}));

    store().deleteShoppingRecord(5, 6);
    store().deleteShoppingRecord(5, 5);
    // With 6 and 5 gone the highest is 4, so number 5 is handed out a second time, now to item 7.
    EXPECT_EQ(store().getMaxShoppingLIST(), 5);
    add({7, 1, "", "thing", "", "Meat"}, 5, "");
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(rows().back().item, 7);
}

TEST_F(ShoppingListStore, AGivenRowNumberIsKept)
{
    store().InsertShoppingRecord(12, 5, 1, "", "", "lime", "limes", "Veg", 40, 0);
    EXPECT_EQ(ids(), (std::vector<int>{40}));
    EXPECT_EQ(store().getMaxShoppingLIST(), 41);
}

// Deleting one row leaves its plural behind, and the freed number can be given to another
// ingredient. The insertion therefore has to replace the plural already stored under that number,
// or the onion would be shown as limes.
TEST_F(ShoppingListStore, AReusedRowNumberGetsItsOwnPlural)
{
    add({12, 1, "", "lime", "limes", "Veg"}, 5, "limes");
    store().deleteShoppingRecord(5, 12);
    ASSERT_EQ(plurals().size(), 1u) << "a single deletion leaves the plural row";

    add({30, 2, "", "onion", "onions", "Veg"}, 5, "onions");

    std::vector<bz_shopping_plural> names = plurals();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].id, 1);
    EXPECT_EQ(names[0].item, 30);
    EXPECT_EQ(names[0].plural, "onions") << "the new row's plural, not the deleted row's";
}

// When a recipe and item match more than one row, the store picks none of them: the insertion adds
// neither quantity, row nor plural, and the update returns false.
TEST_F(ShoppingListStore, SeveralRowsOfOnePairChangeNothing)
{
    insertRow(1, 12, 5);
    insertRow(2, 12, 5);

    add({12, 3, "", "lime", "", "Veg"}, 5, "");
    EXPECT_FALSE(store().updateShoppingRecord(5, 12, 1, 9));

    std::vector<bz_shopping> stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    for (const bz_shopping& row : stored) {
        EXPECT_EQ(row.value, 1.0f);
        EXPECT_EQ(row.state, 0);
    }
    EXPECT_TRUE(plurals().empty());
}

TEST_F(ShoppingListStore, UpdatesSetTheStateAndTheQuantityUnlessMinusOne)
{
    add({12, 3, "", "lime", "", "Veg"}, 5, "");

    struct Case {
        int state;
        float value;
        float storedValue;
    };
    // The cases run in order on one row, so each starts from the quantity the last one left: 3
    // stays 3 through both -1 updates, 0 is written as a real quantity, and 7.5 replaces it.
    const Case cases[] = {{1, -1, 3}, {2, -1, 3}, {0, 0, 0}, {1, 7.5f, 7.5f}};
    for (const Case& c : cases) {
        EXPECT_TRUE(store().updateShoppingRecord(5, 12, c.state, c.value));
        ASSERT_EQ(rows().size(), 1u);
        EXPECT_EQ(rows()[0].state, c.state) << "value " << c.value;
        EXPECT_EQ(rows()[0].value, c.storedValue) << "value " << c.value;
    }
    EXPECT_FALSE(store().updateShoppingRecord(6, 12, 1, -1)) << "no row of that recipe";
    EXPECT_FALSE(store().updateShoppingRecord(5, 13, 1, -1)) << "no row of that item";
}

TEST_F(ShoppingListStore, DeletionsTakeTheRowsOfOnePairOrEverything)
{
    add({12, 3, "", "lime", "limes", "Veg"}, 5, "limes");
    add({12, 3, "", "lime", "limes", "Veg"}, 8, "limes");
    add({30, 1, "", "onion", "onions", "Veg"}, 5, "onions");

    store().deleteShoppingRecord(5, 12);
    std::vector<bz_shopping> stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].recipeid, 8);
    EXPECT_EQ(stored[1].item, 30);
    // All three plurals remain after the single deletion; only deleting everything clears that
    // table too.
    EXPECT_EQ(plurals().size(), 3u);

    store().deleteAllShoppingRecords();
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(plurals().empty());
    EXPECT_TRUE(store().shoppinglist.empty());
    EXPECT_EQ(store().getMaxShoppingLIST(), 1);
}

// Ticked rows, and those in state 2, count as much as open ones.
TEST_F(ShoppingListStore, ARecipeIsOnTheListWhateverTheStateOfItsRows)
{
    EXPECT_FALSE(store().DoesShoppingHaveRecipe(5));
    for (int state : {0, 1, 2}) {
        store().deleteAllShoppingRecords();
        insertRow(1, 12, 5, state);
        EXPECT_TRUE(store().DoesShoppingHaveRecipe(5)) << "state " << state;
        EXPECT_FALSE(store().DoesShoppingHaveRecipe(6)) << "state " << state;
    }
}

TEST_F(ShoppingListStore, CategoriesAreRebuiltFromTheRows)
{
    std::vector<std::string>& categories = app.manager()._categories;
    struct Case {
        const char* what;
        std::vector<std::string> before;
        std::vector<std::string> rowCategories;
        std::vector<std::string> after;
    };
    // With no rows the current names are kept and Other is added if absent. With rows the old
    // names are dropped and the rows' categories are taken once each, in order of first
    // appearance; case matters, so Veg and veg are two categories.
    const Case cases[] = {
        {"empty table, list without Other", {"Meat", "Veg"}, {}, {"Meat", "Veg", "Other"}},
        {"empty table, list with Other", {"Meat", "Other"}, {}, {"Meat", "Other"}},
        {"rows, first seen order", {"Dairy"}, {"Veg", "Meat", "Veg", "veg"}, {"Veg", "Meat", "veg", "Other"}},
        // The catch-all stays last, where the entry box looks for it.
        {"rows holding Other", {}, {"Other", "Meat"}, {"Meat", "Other"}},
    };
    for (const Case& c : cases) {
        store().deleteAllShoppingRecords();
        int id = 1;
        for (const std::string& category : c.rowCategories) {
            // The running number serves as both row id and item, so no two rows share a recipe and
            // item.
            insertRow(id, id, 5, 0, category);
            ++id;
        }
        categories = c.before;
        store().getAllShoppingCategories();
        EXPECT_EQ(categories, c.after) << c.what;
    }

    // The ids stay beside their names: the server's where it gave one.
    store().deleteAllShoppingRecords();
    insertRow(1, 1, 5, 0, "Veg");
    insertRow(2, 2, 5, 0, "Deli");
    categories = {"Meat", "Veg", "Other"};
    app.manager()._categoriesIDs = {7, 8, -100};
    store().getAllShoppingCategories();
    EXPECT_EQ(categories, (std::vector<std::string>{"Veg", "Deli", "Other"}));
    // Veg keeps its id 8 although it moves from second to first place, Deli was not in the old
    // list and gets 0, and Other keeps -100.
    EXPECT_EQ(app.manager()._categoriesIDs, (std::vector<int>{8, 0, -100}));
}

// The apostrophe in the category name would end a quoted SQL string early, so finding its rows
// shows that the name is matched as plain text.
TEST_F(ShoppingListStore, ACategoryIsReadByItsTextAlone)
{
    // Open the panel on an empty list first, so the reads land on a clean screen.
    app.manager()._categories = {"Nan's Larder", "Other"};
    app.manager()._categoriesIDs = {3, -100};
    app.manager().addShoppingPage();
    app.step(2);
    dvPanelShopping& panel = *dvPanelShopping::instance;
    ASSERT_TRUE(panel._slcategoryies.empty());

    insertRow(1, 12, 5, 0, "Nan's Larder");
    insertRow(2, 13, 5, 0, "Other");
    insertRow(3, 14, 5, 0, "Nan's Larder");
    // Each row meets its own plural; row 1 has none.
    ASSERT_TRUE(store().dynamicDB->insert(bz_shopping_plural{2, 13, "foils"}));
    ASSERT_TRUE(store().dynamicDB->insert(bz_shopping_plural{3, 14, "limes"}));

    store().getShoppingRecord("x' OR '1'='1");
    EXPECT_TRUE(panel._slcategoryies.empty()) << "a text that reads like SQL finds nothing";

    store().getShoppingRecord("Nan's Larder");
    ASSERT_EQ(panel._slcategoryies.size(), 1u);
    EXPECT_EQ(panel._slcategoryies[0]->_category->text(), "NAN'S LARDER");
    // The id is the one standing at the same position as the name in the manager's lists.
    EXPECT_EQ(panel._slcategoryies[0]->_categoryID, 3);
    ASSERT_EQ(panel._ingredients.size(), 2u);
    EXPECT_EQ(panel._ingredients[0]->item, 12);
    EXPECT_EQ(panel._ingredients[1]->item, 14);
    // A row without a plural still gets one empty entry, so the plural of a later row does not
    // slide onto it.
    EXPECT_EQ(panel._ingredients[0]->plurals, (std::vector<std::string>{""}));
    EXPECT_EQ(panel._ingredients[1]->plurals, (std::vector<std::string>{"limes"}));
    EXPECT_EQ(rows().size(), 3u) << "reading changes nothing";
}

TEST_F(ShoppingListStore, TheDoublingAnswerAsksTheRecipePageOnlyOnYes)
{
    recipeingredient salt;
    salt.item = 31;
    salt.ingname = "salt";
    dvPanelRecipeDetails::instance->recipeingredients = {salt};
    // Counts the requests made so far, so the same call can be compared before and after the
    // answer.
    auto reports = [this] { return app.backend().requestsTo("/updateIngredientAdded.php").size(); };
    store().InsertItems(false);
    EXPECT_EQ(reports(), 0u);
    store().InsertItems(true);
    EXPECT_EQ(reports(), 1u);
}

TEST_F(ShoppingListStore, TheClientStoresEachItemAndCountsItOff)
{
    dvDatabseManager& client = app.client();
    // Each stored item takes one off this count: two for the ribs and one for the typed item bring
    // 2 down to -1.
    dvPanelRecipeDetails::instance->numberIngredients = 2;
    // Requests made while the app started are dropped, so the closing check sees only those of the
    // insertions.
    app.backend().clearRequests();

    client.startSequence(client.InsertShoppingRecord(12, 5, 600, "g", "", "pork rib", "pork ribs", "Meat"));
    client.startSequence(client.InsertShoppingRecord(12, 5, 600, "g", "", "pork rib", "pork ribs", "Meat"));
    // A typed item while nothing is pending takes the count below 0.
    client.startSequence(client.InsertShoppingRecord(~2, -1, 0, "", "", "foil", "", "Other"));
    app.step(2);

    std::vector<bz_shopping> stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].value, 1200.0f);
    EXPECT_EQ(stored[0].state, 0);
    EXPECT_EQ(stored[1].id, 2);
    EXPECT_EQ(stored[1].item, -3);
    EXPECT_EQ(stored[1].recipeid, -1);
    EXPECT_EQ(dvPanelRecipeDetails::instance->numberIngredients, -1);
    EXPECT_TRUE(app.requestPaths().empty()) << "the list stays on the device";
}

TEST_F(ShoppingListStore, TheClientReopensTheListPage)
{
    dvDatabseManager& client = app.client();
    ASSERT_NE(client.syncShopping, nullptr);
    // Switched on first, so finding it off at the end shows that the sequence hid it.
    client.syncShopping->setActive(true);

    client.startSequence(client.GetServerShoppingList());
    app.step(2);

    EXPECT_EQ(app.shownPanel(), shoppinglist);
    EXPECT_FALSE(client.syncShopping->isActiveSelf());
}

} // namespace
} // namespace brazzly
