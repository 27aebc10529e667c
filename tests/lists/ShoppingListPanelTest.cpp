/*
 * Runs the shopping list page inside a whole app with a scripted server, and checks what it does
 * in three places: the lines on screen, the panel's own blocks and rows, and the rows in the local
 * store. The fixture sets the server's answer and seeds the rows before the app starts, then opens
 * the page. Rows written straight to the store after that show only once the page is opened again
 * or refreshed. Two tests try several kinds of failed answer and build a fresh app for each, so
 * that nothing learned from one server answer leaks into the next case.
 */
#include "tests/support/app/AppHarness.h"

#include "api/dvDatabseManager.h"
#include "app/bzyPanel.h"
#include "app/dinevoManager.h"
#include "lists/categoryItem.h"
#include "lists/dvPanelShopping.h"
#include "lists/enteritem.h"
#include "lists/ingredient.h"
#include "platform/dialogs/Dialog.h"
#include "platform/dialogs/DialogService.h"
#include "platform/net/ScriptedRoute.h"
#include "platform/system/IntentLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Toggle.h"
#include "store/dvLocalDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace brazzly {
namespace {

// Four categories in the server's order, which is neither alphabetical nor the order of the seeded
// rows. "Other" is not among them: the app adds it itself, with the id -100. The accent in "Crème"
// tests capitals beyond ASCII.
const char* const categoriesAnswer =
    R"({"categories":[{"id":7,"category":"Meat"},{"id":8,"category":"Veg"},{"id":9,"category":"Pantry"},)"
    R"({"id":10,"category":"Crème"}]})";
// The combining long stroke. It follows the character it strikes out, so a ticked "2" reads "2" +
// mark.
const std::string mark = "\u0336";

// States as the tests use them: 0 is still to buy, 1 is ticked, 2 is deleted but kept in the
// store. A value of 0 means that no quantity is known. Typed items have recipe -1 and a negative
// item number, one below minus their row id: row 3 has item -4.
bz_shopping row(int id, int item, int recipe, float value, std::string type, std::string name, std::string category,
                int state = 0)
{
    return bz_shopping{id, item, recipe, std::move(type), "", value, std::move(name), state, std::move(category)};
}

// The shopping panel on a running app, its rows seeded before the start and
// the server's categories Meat (7), Veg (8), Pantry (9), Crème (10), then
// Other (-100).
class ShoppingListPanel : public ::testing::Test {
protected:
    // The order matters: the route and the rows must be there before start(), so that the app's
    // first requests and reads already meet them. The steps let the start and then the opening of
    // the page finish. A failed ASSERT here leaves only this helper, and the test body goes on.
    void startWith(const std::vector<bz_shopping>& rows)
    {
        app.backend().on("/getCategories.php").reply(categoriesAnswer);
        app.markOnboardingSeen();
        for (const bz_shopping& r : rows)
            app.seedShoppingRow(r);
        app.start();
        app.step(3);
        app.manager().addShoppingPage();
        app.step(2);
        ASSERT_EQ(app.shownPanel(), shoppinglist);
    }

    // Needs the page to have been opened: the instance is used without a check for null.
    dvPanelShopping& panel() { return *dvPanelShopping::instance; }

    // What the list shows, top to bottom: "# HEADING" for a heading, the
    // row text (without strike-through) for a row.
    std::vector<std::string> shownLines()
    {
        std::vector<std::string> lines;
        // Headings and rows are children of one parent, the one that holds the category template,
        // so walking its children in order gives the list as it is seen.
        platform::ui::SceneObject& content = *panel()._categoryTemplate->object()->parent();
        for (int k = 0; k < content.childCount(); ++k) {
            platform::ui::SceneObject& child = content.child(k);
            // An object that is switched off or already destroyed can still be among the children,
            // and counting it would report rows that are no longer on screen.
            if (!child.isActiveSelf() || child.isDestroyed())
                continue;
            if (auto* block = child.getComponent<categoryItem>())
                lines.push_back("# " + block->_category->text());
            else if (auto* r = child.getComponent<ingredient>())
                lines.push_back(r->_original);
        }
        return lines;
    }

    std::vector<bz_shopping> storedRows()
    {
        // Sorted by id, so tests can pick a row by its index whatever order the seeds or updates
        // went in. If the read fails, the test is marked as failed and an empty list comes back.
        auto read = app.store().dynamicDB->select<bz_shopping>("SELECT * FROM bz_shopping ORDER BY id");
        EXPECT_TRUE(read) << read.errorText();
        return read ? std::move(read).value() : std::vector<bz_shopping>{};
    }

    // Compares the whole text, quantity included: merged ribs are found as "1.1 kg pork rib", not
    // as "pork rib". The text has no strike-through marks, so ticking a row does not change how it
    // is found. Gives null when no row matches.
    ingredient* rowReading(const std::string& text)
    {
        for (ingredient* r : panel()._ingredients)
            if (r->_original == text)
                return r;
        return nullptr;
    }

    void answer(const std::string& button)
    {
        ASSERT_TRUE(app.app().dialogs().answer(button));
        // A step after the answer gives the app a frame to act on it.
        app.step(1);
    }

    // Goes through the entry box as a user would. A negative index leaves the dropdown on the
    // category it opens with, which is "Other".
    void typeItem(const std::string& name, int categoryIndex)
    {
        panel().showEnterItem();
        enteritem& box = *panel()._enteritem;
        box._enteritemINPUT->setText(name);
        if (categoryIndex >= 0)
            box._categoryDD->setValue(categoryIndex);
        panel().saveEnterItem();
        app.step(2);
    }

    AppHarness app;
};

// Rows merge when item, unit and ticked state agree: 600 g + 500 g of item 12 become "1.1 kg",
// while its ticked 200 g stays a row of its own. Onions add up to 2 + 1 = 3 cups and take their
// plural from the store. Sugar at 0.75 cup shows as "1 cup".
TEST_F(ShoppingListPanel, ListsByCategoryAndMergesRowsOfOneItem)
{
    startWith({
        row(1, 30, 5, 2, "cups", "onion", "Veg"),
        row(2, 12, 5, 600, "g", "pork rib", "Meat"),
        row(3, 12, 8, 500, "g", "pork rib", "Meat"),
        row(4, 30, 8, 1, "cups", "onion", "Veg"),
        row(5, 12, 9, 200, "g", "pork rib", "Meat", 1),
        row(6, 44, 5, 1, "", "foil", "Other"),
        row(7, 45, 5, 1, "", "hidden", "Other", 2),
        row(8, 46, 5, 1, "", "lost", "Unlisted"),
        row(9, 31, 5, 0.75f, "cup", "sugar", "Pantry"),
    });
    // The plural arrives after the page was first opened, so the page has to be opened again below
    // before "onions" can show.
    ASSERT_TRUE(app.store().dynamicDB->insert(bz_shopping_plural{1, 30, "onions"}));

    app.manager().addShoppingPage();
    app.step(2);

    EXPECT_EQ(shownLines(), (std::vector<std::string>{
                                "# MEAT", "1.1 kg pork rib", "200 g pork rib",
                                "# VEG", "3 cups onions",
                                "# PANTRY", "1 cup sugar",
                                "# UNLISTED", "1 lost",
                                "# OTHER", "1 foil",
                            }))
        << "a ticked row of item 12 stays apart; hidden rows are not shown, and a category the server does not "
           "list comes before Other";
    ingredient* ticked = rowReading("200 g pork rib");
    ASSERT_NE(ticked, nullptr);
    EXPECT_TRUE(ticked->_crossOutTGL->isOn());
    // Spaces are struck out too, so the line runs through the whole text without gaps.
    EXPECT_EQ(ticked->_ingredient->text(), std::string("2") + mark + "0" + mark + "0" + mark + " " + mark + "g" +
                                               mark + " " + mark + "p" + mark + "o" + mark + "r" + mark + "k" + mark +
                                               " " + mark + "r" + mark + "i" + mark + "b" + mark);
    ingredient* ribs = rowReading("1.1 kg pork rib");
    ASSERT_NE(ribs, nullptr);
    // The merged row remembers both recipes but only the id of its first stored row, 2. Code that
    // must reach every stored row behind it cannot rely on the ids alone.
    EXPECT_EQ(ribs->_recipeIDs, (std::vector<int>{5, 8}));
    EXPECT_EQ(ribs->id, (std::vector<int>{2}));
    EXPECT_EQ(ribs->category, 7);
    // "Other" stays last, even after "Unlisted", which only a stored row knows.
    EXPECT_EQ(panel()._slcategoryies.back()->_categoryID, -100);
}

// 2 tbsp from one recipe and no quantity from another still make one row. A sum of 2 tbsp would
// claim too little, so the number and the unit are both left out.
TEST_F(ShoppingListPanel, AMissingQuantityShowsOnlyTheName)
{
    startWith({row(1, 12, 5, 2, "tbsp", "honey", "Pantry"), row(2, 12, 8, 0, "", "honey", "Pantry")});
    EXPECT_EQ(shownLines(), (std::vector<std::string>{"# PANTRY", "honey"}));
}

// One row on screen stands for the stored rows of recipes 5 and 8. Ticking, unticking and deleting
// must each reach both, or the list would split or come back in part when it is next read.
TEST_F(ShoppingListPanel, TickingARowWritesEveryRecipeBehindIt)
{
    startWith({row(1, 12, 5, 600, "g", "pork rib", "Meat"), row(2, 12, 8, 500, "g", "pork rib", "Meat")});
    ingredient* ribs = rowReading("1.1 kg pork rib");
    ASSERT_NE(ribs, nullptr);

    // A tap on the row's text flips its switch.
    ribs->_rowBTN->click();
    EXPECT_EQ(ribs->state, 1);
    // Found at position 0 means the text begins with a struck "1" and a struck ".". With no match,
    // find gives npos and the check fails.
    EXPECT_EQ(ribs->_ingredient->text().find("1" + mark + "." + mark), 0u);
    for (const bz_shopping& stored : storedRows()) {
        EXPECT_EQ(stored.state, 1) << "recipe " << stored.recipeid;
        EXPECT_NE(stored.value, 0.0f) << "the quantity is left alone";
    }

    ribs->_crossOutTGL->toggle();
    EXPECT_EQ(ribs->state, 0);
    EXPECT_EQ(ribs->_ingredient->text(), "1.1 kg pork rib");
    for (const bz_shopping& stored : storedRows())
        EXPECT_EQ(stored.state, 0) << "recipe " << stored.recipeid;

    ribs->setStateDeleted();
    for (const bz_shopping& stored : storedRows())
        EXPECT_EQ(stored.state, 2) << "recipe " << stored.recipeid;
    // The state was set on the row itself, so opening the page again shows whether reading the
    // store leaves out state 2.
    app.manager().addShoppingPage();
    app.step(2);
    EXPECT_TRUE(panel()._ingredients.empty()) << "deleted rows are not shown again";
}

// The remove button only sets state 2, unlike the two toolbar deletions, which take rows out of
// the store.
TEST_F(ShoppingListPanel, ARowsRemoveButtonMarksItDeletedAndTakesItOffTheScreen)
{
    startWith({row(1, 12, 5, 600, "g", "pork rib", "Meat"), row(2, 12, 8, 500, "g", "pork rib", "Meat"),
               row(3, 20, 5, 1, "", "onion", "Veg"), row(4, 21, 5, 1, "", "pepper", "Veg")});
    ingredient* ribs = rowReading("1.1 kg pork rib");
    ASSERT_NE(ribs, nullptr);
    ASSERT_NE(ribs->_deleteBTN, nullptr);

    ribs->_deleteBTN->click();
    // No step comes between the click and this check: the row and its empty heading must be gone
    // at once, not a frame later.
    EXPECT_EQ(shownLines(), (std::vector<std::string>{"# VEG", "1 onion", "1 pepper"}))
        << "the heading goes with its last row";
    std::vector<bz_shopping> stored = storedRows();
    ASSERT_EQ(stored.size(), 4u) << "hidden, not removed";
    EXPECT_EQ(stored[0].state, 2);
    EXPECT_EQ(stored[1].state, 2);
    EXPECT_EQ(stored[2].state, 0);

    rowReading("1 onion")->_deleteBTN->click();
    EXPECT_EQ(shownLines(), (std::vector<std::string>{"# VEG", "1 pepper"})) << "a heading with a row left stays";
}

// Units are compared without regard to case or outer spaces, so " G " counts as "g": 600 + 400 =
// 1000 g, shown as "1 kg". Cups cannot be added to grams and stay a second row of the same item.
TEST_F(ShoppingListPanel, OnlyQuantitiesOfOneUnitAreSummed)
{
    startWith({row(1, 12, 5, 600, "g", "flour", "Pantry"), row(2, 12, 8, 2, "cups", "flour", "Pantry"),
               row(3, 12, 9, 400, " G ", "flour", "Pantry")});
    EXPECT_EQ(shownLines(), (std::vector<std::string>{"# PANTRY", "1 kg flour", "2 cups flour"}));

    // Each entry is ticked and deleted on its own.
    ingredient* cups = rowReading("2 cups flour");
    ASSERT_NE(cups, nullptr);
    EXPECT_EQ(cups->_recipeIDs, std::vector<int>{8});
    cups->_crossOutTGL->toggle();
    rowReading("1 kg flour")->_deleteBTN->click();
    std::vector<int> states;
    for (const bz_shopping& stored : storedRows())
        states.push_back(stored.state);
    // By row id: the two gram rows are deleted and the cups row is ticked. All three are item 12,
    // so a write that went by item alone would have given them one state.
    EXPECT_EQ(states, (std::vector<int>{2, 1, 2}));
}

// Opens the page as the first thing after a start, three times over: with the names answered,
// after a restart, and with the answer held back. The rows are seeded only once, so what shows
// after a restart comes from the store.
TEST_F(ShoppingListPanel, TheFirstOpeningAfterARestartShowsEveryStoredRow)
{
    const std::vector<std::string> list = {"# MEAT", "1 rib", "# VEG", "1 onion", "# OTHER", "tongs"};
    startWith({row(1, 12, 5, 1, "", "rib", "Meat"), row(2, 30, 5, 1, "", "onion", "Veg"),
               row(3, -4, -1, 0, "", "tongs", "Other")});
    EXPECT_EQ(shownLines(), list) << "the run's first opening";

    app.restart();
    app.step(3);
    app.manager().addShoppingPage();
    app.step(2);
    EXPECT_EQ(shownLines(), list) << "the first opening after a restart";

    // A slow network: the first opening comes before the category names.
    app.backend().on("/getCategories.php").reply(categoriesAnswer).hold();
    // The held answer is in place before the restart, so the new run cannot get the names and has
    // to build the headings from the categories stored with the rows.
    app.restart();
    app.step(3);
    app.manager().addShoppingPage();
    app.step(2);
    EXPECT_EQ(shownLines(), list) << "the names the rows were stored under";
}

// The server's names are never learned here, so headings come from the rows in the order they are
// first met: Meat, then Deli. "Other" still goes last although its row has a lower id than Deli's,
// and it also takes the salt, which was stored without a category.
TEST_F(ShoppingListPanel, WithNoSignalEveryStoredRowShowsUnderItsOwnCategory)
{
    struct Case {
        const char* what;
        std::function<void(platform::ScriptedRoute&)> answer;
    };
    // Four different failures: no answer at all, an answer with no body, valid JSON with nothing
    // in it, and text that is not JSON. The app must treat them alike.
    const Case cases[] = {
        {"no connection", [](platform::ScriptedRoute& r) { r.failConnection(); }},
        {"an empty answer", [](platform::ScriptedRoute& r) { r.reply(""); }},
        {"an empty list", [](platform::ScriptedRoute& r) { r.reply(R"({"categories":[]})"); }},
        {"an unreadable answer", [](platform::ScriptedRoute& r) { r.reply("<html>offline</html>"); }},
    };
    for (const Case& c : cases) {
        // A new app for each case, with the failing route set before it starts, so no category
        // names can be left over from a good answer.
        AppHarness offline;
        c.answer(offline.backend().on("/getCategories.php"));
        offline.markOnboardingSeen();
        offline.seedShoppingRow(row(1, 12, 5, 1, "", "rib", "Meat"));
        offline.seedShoppingRow(row(2, -3, -1, 0, "", "charcoal", "Other"));
        offline.seedShoppingRow(row(3, 30, 5, 1, "", "onion", "Deli"));
        offline.seedShoppingRow(row(4, 33, 5, 1, "", "salt", ""));
        offline.start();
        offline.step(3);
        // Opens the list twice; what each opening shows, headings marked "#".
        auto twoOpenings = [&offline] {
            std::vector<std::string> both;
            for (int opening = 1; opening <= 2; ++opening) {
                offline.manager().addShoppingPage();
                offline.step(2);
                // Reads the panel's blocks rather than the screen, so a block or row that was
                // doubled but hidden would show up too.
                for (categoryItem* block : dvPanelShopping::instance->_slcategoryies) {
                    both.push_back("# " + block->_category->text());
                    for (ingredient* r : block->_ingredients)
                        both.push_back(r->_original);
                }
            }
            return both;
        };
        // The same seven lines twice: a second opening must neither add to the first nor lose
        // anything from it.
        EXPECT_EQ(twoOpenings(), (std::vector<std::string>{"# MEAT", "1 rib", "# DELI", "1 onion", "# OTHER",
                                                           "charcoal", "1 salt", "# MEAT", "1 rib", "# DELI",
                                                           "1 onion", "# OTHER", "charcoal", "1 salt"}))
            << c.what;

        // A typed item filed under "Other" is there at every later opening.
        dvPanelShopping& list = *dvPanelShopping::instance;
        // No category is picked, so the item is filed under the one the box opens with, "Other".
        list.showEnterItem();
        list._enteritem->_enteritemINPUT->setText("matches");
        list.saveEnterItem();
        offline.step(2);
        std::vector<std::string> shown = twoOpenings();
        // Once for each of the two openings. More would mean a doubled row, fewer a lost one.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "matches"), 2) << c.what;
        EXPECT_EQ(shown.back(), "matches") << c.what;
        EXPECT_EQ(offline.store().dynamicDB->selectAll<bz_shopping>()->back().category, "Other") << c.what;
    }
}

// The counterpart to the test without a signal: here one good answer comes first, and later
// failures must not wipe out what it taught the app.
TEST(ShoppingListCategories, OnceTheServersNamesAreKnownAFailedAnswerKeepsThem)
{
    struct Case {
        const char* what;
        std::function<void(platform::ScriptedRoute&)> answer;
    };
    const Case cases[] = {
        {"no connection", [](platform::ScriptedRoute& r) { r.failConnection(); }},
        {"an empty answer", [](platform::ScriptedRoute& r) { r.reply(""); }},
        {"an empty list", [](platform::ScriptedRoute& r) { r.reply(R"({"categories":[]})"); }},
        {"an unreadable answer", [](platform::ScriptedRoute& r) { r.reply("<html>offline</html>"); }},
    };
    // The server's order, then a category only the rows know, then "Other"
    // holding both its own row and the rows stored without a category.
    const std::vector<std::string> shown = {"# MEAT", "1 rib", "# VEG", "1 onion", "# DELI",   "1 ham",
                                            "# OTHER", "1 salt", "charcoal", "1 foil"};
    // What the dropdown offers. Pantry and Crème have no rows and so no heading, but can still be
    // chosen; Deli, known only from a row, comes after the server's names and before "Other".
    const std::vector<std::string> choice = {"Meat", "Veg", "Pantry", "Crème", "Deli", "Other"};
    for (const Case& c : cases) {
        AppHarness app;
        app.backend().on("/getCategories.php").reply(categoriesAnswer);
        app.markOnboardingSeen();
        // The ids run against the server's order on purpose: rib is row 4, yet Meat must come
        // first. Foil has a single space as its category, which counts as none, so it goes under
        // "Other" after salt and charcoal, in order of id.
        for (const bz_shopping& r : {row(1, 30, 5, 1, "", "onion", "Veg"), row(2, 31, 5, 1, "", "ham", "Deli"),
                                     row(3, 32, 5, 1, "", "salt", ""), row(4, 12, 5, 1, "", "rib", "Meat"),
                                     row(5, -6, -1, 0, "", "charcoal", "Other"), row(6, 33, 5, 1, "", "foil", " ")})
            app.seedShoppingRow(r);
        app.start();
        app.step(3);
        auto opening = [&app] {
            app.manager().addShoppingPage();
            app.step(2);
            std::vector<std::string> lines;
            for (categoryItem* block : dvPanelShopping::instance->_slcategoryies) {
                lines.push_back("# " + block->_category->text());
                for (ingredient* r : block->_ingredients)
                    lines.push_back(r->_original);
            }
            return lines;
        };
        // Checked before the route is changed, to prove that the names did arrive. Without this
        // the later checks could pass for the wrong reason.
        EXPECT_EQ(opening(), shown) << c.what << ", with the server's names";

        c.answer(app.backend().on("/getCategories.php"));
        EXPECT_EQ(opening(), shown) << c.what << ", after the first failed answer";
        EXPECT_EQ(opening(), shown) << c.what << ", after the second";
        // Deli has no id here although the dropdown offers it, so the two lists do not share
        // positions: index 4 is "Other" in this one and Deli in the dropdown.
        EXPECT_EQ(app.manager()._categoriesIDs, (std::vector<int>{7, 8, 9, 10, -100})) << c.what;
        EXPECT_EQ(dvPanelShopping::instance->_categoryList->options(), choice)
            << c.what << ": a category no row uses can still be chosen";
    }
}

// Deletes ticked rows for good, after a question. Meat keeps its heading for the unticked steak,
// while Veg loses its only row and its heading.
TEST_F(ShoppingListPanel, DeletingTickedRowsKeepsHeadingsWithRowsLeft)
{
    startWith({
        row(1, 12, 5, 1, "", "rib", "Meat"),
        row(2, 13, 5, 1, "", "steak", "Meat"),
        row(3, 30, 5, 1, "", "onion", "Veg"),
    });
    rowReading("1 rib")->_crossOutTGL->toggle();
    rowReading("1 onion")->_crossOutTGL->toggle();

    panel().pressedDeleteCrossed();
    const platform::Dialog* asked = app.app().dialogs().front();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->title, "Are you sure?");
    EXPECT_EQ(asked->message, "Only crossed out items will be deleted.");
    EXPECT_EQ(asked->buttons, (std::vector<std::string>{"OK", "No"}));

    answer("No");
    // "No" must leave the ticked rows in the store as well as the unticked one.
    EXPECT_EQ(storedRows().size(), 3u);

    panel().pressedDeleteCrossed();
    answer("OK");
    EXPECT_EQ(shownLines(), (std::vector<std::string>{"# MEAT", "1 steak"}));
    std::vector<bz_shopping> left = storedRows();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].item, 13);
    // Code that walks the blocks has to expect some without rows: the Veg block stays in the list,
    // switched off.
    EXPECT_EQ(panel()._slcategoryies.size(), 2u) << "an emptied block is hidden, not dropped";
    EXPECT_TRUE(panel()._slcategoryies[1]->_ingredients.empty());
}

TEST_F(ShoppingListPanel, DeletingAllEmptiesTheListAfterTheQuestion)
{
    startWith({row(1, 12, 5, 1, "", "rib", "Meat"), row(2, 30, 5, 1, "", "onion", "Veg")});
    // A plural is stored so that the empty table at the end proves the deletion reached it.
    ASSERT_TRUE(app.store().dynamicDB->insert(bz_shopping_plural{1, 12, "ribs"}));

    panel().pressedDeleteAll();
    ASSERT_NE(app.app().dialogs().front(), nullptr);
    EXPECT_EQ(app.app().dialogs().front()->message, "All items in the shopping list will be deleted.");
    answer("No");
    // Two headings and two rows, as before the question.
    EXPECT_EQ(shownLines().size(), 4u);

    panel().pressedDeleteAll();
    answer("OK");
    EXPECT_TRUE(shownLines().empty());
    EXPECT_TRUE(panel()._ingredients.empty());
    EXPECT_TRUE(storedRows().empty());
    auto plurals = app.store().dynamicDB->selectAll<bz_shopping_plural>();
    ASSERT_TRUE(plurals);
    EXPECT_TRUE(plurals->empty());
}

// Typed items show at once, are stored with the chosen category, and keep their place when the
// list is read again.
TEST_F(ShoppingListPanel, ATypedItemGoesUnderItsCategory)
{
    startWith({row(1, 12, 5, 1, "", "rib", "Meat"), row(4, 30, 5, 1, "", "onion", "Veg")});

    panel().showEnterItem();
    enteritem& box = *panel()._enteritem;
    EXPECT_TRUE(box.object()->isActiveSelf());
    EXPECT_EQ(box._dropdowntxt->text(), "Select a Category");
    EXPECT_EQ(box._categoryDD, panel()._categoryList);
    EXPECT_EQ(box._categoryDD->captionText(), "Other") << "the last category is chosen";
    box._categoryDD->setValue(0);
    // The label follows the dropdown even before anything is saved.
    EXPECT_EQ(box._dropdowntxt->text(), "Meat");
    panel().closeEnterItem();

    typeItem("Charcoal", 0);
    EXPECT_FALSE(box.object()->isActiveSelf());
    EXPECT_EQ(shownLines(), (std::vector<std::string>{"# MEAT", "1 rib", "Charcoal", "# VEG", "1 onion"}));
    std::vector<bz_shopping> stored = storedRows();
    ASSERT_EQ(stored.size(), 3u);
    // The next id follows the highest one, 4 + 1 = 5, not the number of rows, which would give 3.
    // The item number is then -5 - 1 = -6, which keeps it clear of the positive item numbers of
    // recipe rows.
    EXPECT_EQ(stored[2].id, 5);
    EXPECT_EQ(stored[2].item, -6);
    EXPECT_EQ(stored[2].recipeid, -1);
    EXPECT_EQ(stored[2].value, 0.0f);
    EXPECT_EQ(stored[2].name, "Charcoal");
    EXPECT_EQ(stored[2].category, "Meat");

    // A category without a block yet gets one at the end.
    typeItem("Foil", -1);
    // Meat was chosen for the item before, yet this one lands under "Other": the box goes back to
    // the last category each time it opens.
    EXPECT_EQ(shownLines().back(), "Foil");
    EXPECT_EQ(shownLines()[shownLines().size() - 2], "# OTHER");
    EXPECT_EQ(storedRows().back().item, -7);

    // The list read again shows the typed items in their places.
    app.manager().addShoppingPage();
    app.step(2);
    EXPECT_EQ(shownLines(),
              (std::vector<std::string>{"# MEAT", "1 rib", "Charcoal", "# VEG", "1 onion", "# OTHER", "Foil"}));

    // The block "CRÈME" is the category "Crème": a second item joins it.
    typeItem("Cream", 3);
    typeItem("Butter", 3);
    // Kept in a variable because both iterators below must come from the same vector; two calls
    // would give two. The new block stands after "Other" here, since it was added to a list
    // already on screen.
    std::vector<std::string> lines = shownLines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"Foil", "# CRÈME", "Cream", "Butter"}));
}

TEST_F(ShoppingListPanel, AnItemWithoutANameIsRefused)
{
    startWith({});
    // Dialogs shown earlier in the run stay in the history, so only the growth by one is checked.
    std::size_t seen = app.dialogHistory().size();
    typeItem("", 0);

    ASSERT_EQ(app.dialogHistory().size(), seen + 1);
    const platform::Dialog& alert = app.dialogHistory().back();
    EXPECT_EQ(alert.title, "Input Error");
    EXPECT_EQ(alert.message, "You must enter a name  for the item");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"OK"}));
    // The box closes even though the item was refused, and nothing is stored or shown.
    EXPECT_FALSE(panel()._enteritem->object()->isActiveSelf());
    EXPECT_TRUE(storedRows().empty());
    EXPECT_TRUE(shownLines().empty());
}

// Ticked rows are left out, and so is a heading with only ticked rows: Veg is missing, while Meat
// stays for the steak. The characters &, < and > in a name are escaped, or they would break the
// HTML; accented letters go in as they are.
TEST_F(ShoppingListPanel, TheEmailListsOnlyRowsToBuy)
{
    // Set before the app starts, so the address is in place however early it is read. It ends up
    // after the closing html tag in the body.
    app.settings().appLinkAddress = "https://brazzly.test/recipe";
    startWith({
        row(1, 12, 5, 1, "", "rib", "Meat"),
        row(2, 13, 5, 2, "", "steak", "Meat"),
        row(3, 30, 5, 1, "", "onion", "Veg"),
        row(4, 31, 5, 1, "", "fish & chips <hot>", "Pantry"),
        row(5, 32, 5, 1, "", "crème fraîche", "Crème"),
    });
    rowReading("1 rib")->_crossOutTGL->toggle();
    rowReading("1 onion")->_crossOutTGL->toggle();
    EXPECT_EQ(shownLines()[shownLines().size() - 2], "# CRÈME") << "headings in capitals in any alphabet";

    panel().shareList();

    const platform::Intent* sent = app.intents().last(platform::IntentKind::ComposeEmail);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->email.to, "");
    EXPECT_EQ(sent->email.subject, "Can you pick up a few items?");
    EXPECT_EQ(sent->email.htmlBody,
              "<html><body>Hi, I\u2019m cooking a delicious recipe from Brazzly and wondered if you wouldn\u2019t "
              "mind picking up a few extra things.<br><br>"
              "<br><b>MEAT</b><br><ul><li>2 steak<br></li></ul>"
              "<br><b>PANTRY</b><br><ul><li>1 fish &amp; chips &lt;hot&gt;<br></li></ul>"
              "<br><b>CRÈME</b><br><ul><li>1 crème fraîche<br></li></ul>"
              "<br><br>Thanks!<br><br>Check out the Brazzly App:<br><br></body></html>"
              "https://brazzly.test/recipe");
}

TEST_F(ShoppingListPanel, RefreshingReloadsFromTheStore)
{
    startWith({row(1, 12, 5, 1, "", "rib", "Meat")});
    // Goes straight into the store, so the panel knows nothing of it until the refresh.
    app.seedShoppingRow(row(2, 30, 5, 1, "", "onion", "Veg"));
    dvDatabseManager& client = app.client();
    // Forgets the requests made by the start and the first opening, so the loop below sees only
    // those of the refresh.
    app.backend().clearRequests();

    panel().syncShoppingList();
    app.step(2);

    EXPECT_FALSE(client.syncShopping->isActiveSelf()) << "hidden when the page opens";
    EXPECT_EQ(app.shownPanel(), shoppinglist);
    EXPECT_EQ(shownLines(), (std::vector<std::string>{"# MEAT", "1 rib", "# VEG", "1 onion"}));
    // Passes as well when no request was made: it forbids other paths but does not demand this
    // one.
    for (const std::string& path : app.requestPaths())
        EXPECT_EQ(path, "/getCategories.php") << "only the category names are asked for";
}

// Clicks the real buttons, found by their path below the panel, so a button that is moved, renamed
// or no longer connected fails here even when the panel's methods still work.
TEST_F(ShoppingListPanel, TheButtonsReachThePanel)
{
    startWith({row(1, 12, 5, 1, "", "rib", "Meat")});
    platform::ui::SceneObject& shown = *panel().object();
    auto press = [&shown](const std::string& path) {
        platform::ui::SceneObject* found = shown.find(path);
        ASSERT_NE(found, nullptr) << path;
        ASSERT_NE(found->getComponent<platform::ui::Button>(), nullptr) << path;
        found->getComponent<platform::ui::Button>()->click();
    };

    press("Toolbar/AddItem/Button");
    EXPECT_TRUE(panel()._enteritem->object()->isActiveSelf());
    panel()._enteritem->_enteritemINPUT->setText("tongs");
    press("EnterItem/Buttons/Clear/Button");
    // Clear empties the text and leaves the box to be closed by Cancel, which saves nothing. The
    // name therefore has to be typed again before Save.
    EXPECT_EQ(panel()._enteritem->_enteritemINPUT->text(), "");
    press("EnterItem/Buttons/Cancel/Button");
    EXPECT_FALSE(panel()._enteritem->object()->isActiveSelf());
    press("Toolbar/AddItem/Button");
    panel()._enteritem->_enteritemINPUT->setText("tongs");
    press("EnterItem/Buttons/Save/Button");
    EXPECT_EQ(shownLines().back(), "tongs");

    press("Toolbar/Email/Button");
    EXPECT_EQ(app.intents().count(platform::IntentKind::ComposeEmail), 1u);
    press("Toolbar/DeleteTicked/Button");
    press("Toolbar/DeleteAll/Button");
    // Both questions wait in the order they were asked. The answers below go to the front one
    // first, and two times "No" leaves the list as it was.
    ASSERT_EQ(app.app().dialogs().pending().size(), 2u);
    EXPECT_EQ(app.app().dialogs().pending()[0].message, "Only crossed out items will be deleted.");
    EXPECT_EQ(app.app().dialogs().pending()[1].message, "All items in the shopping list will be deleted.");
    answer("No");
    answer("No");

    press("Toolbar/Refresh/Button");
    app.step(2);
    // The typed item is read back from the store under "Other", so Save wrote it and did not only
    // draw it.
    EXPECT_EQ(shownLines(), (std::vector<std::string>{"# MEAT", "1 rib", "# OTHER", "tongs"}));
}

} // namespace
} // namespace brazzly
