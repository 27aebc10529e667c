/*
 * Runs the favourites and the meal planner through the same cases on a started app whose backend
 * is scripted. A Kind carries what differs between the two lists, and the parameterised fixture
 * reaches the panel, its table and its empty-list text through it. The cases write rows straight
 * into the local database, open the list by its navigation operation and then compare the placed
 * cells, the visible widgets and the table. Rows have to be in the table before the list opens or
 * is come back to, since that is when the cells are built. A last test opens both lists in one
 * run, because they share one pool of cell rows.
 */
#include "tests/support/app/AppHarness.h"

#include "app/BZ_CellLayout.h"
#include "app/dinevoManager.h"
#include "browse/CellLayoutPool.h"
#include "browse/recipeCell.h"
#include "lists/dvPanelFavs.h"
#include "lists/dvPanelToCook.h"
#include "platform/dialogs/Dialog.h"
#include "platform/ui/Button.h"
#include "platform/ui/SceneObject.h"
#include "store/dvLocalDatabase.h"

#include <gtest/gtest.h>

#include <ostream>

namespace brazzly {
namespace {

// Put on top of the list with addPanel, so that the back button has a page to leave.
constexpr int recipeDetails = 6;

// The favourites and the meal planner behave alike; each case names one.
struct Kind {
    // Becomes the end of the test's name, where GoogleTest takes only letters, digits and
    // underscores. That is why it reads "MealPlanner" while the heading has a space.
    const char* name;
    int panel;
    int cellType;
    const char* operation; // the navigation bar's operation that opens it
    const char* heading;   // of the server error alert
    void (*keep)(dvLocalDatabase&, int id, const std::string& name, const std::string& image);
    std::vector<int> (*keptIds)(dvLocalDatabase&);
    // This and info are functions, not pointers to the objects: the Kind constants are built
    // before any app runs, so the panel has to be looked up at the call.
    dvPanelCategories* (*panel_)();
    platform::ui::SceneObject* (*info)();
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it a
// Kind would be printed as raw bytes.
void PrintTo(const Kind& kind, std::ostream* out)
{
    *out << kind.name;
}

// Works for any record that starts with id, name and image. A failed insert marks the test as
// failed but leaves only this function, so the calling case runs on.
template <class Record>
void keepRow(dvLocalDatabase& store, int id, const std::string& name, const std::string& image)
{
    ASSERT_TRUE(store.dynamicDB->insert(Record{id, name, image}));
}

template <class Record>
std::vector<int> keptIdsOf(dvLocalDatabase& store)
{
    // A failed read is reported with EXPECT, as ASSERT cannot be used in a function that returns a
    // value; the caller then gets an empty list.
    std::vector<int> ids;
    auto rows = store.dynamicDB->selectAll<Record>();
    EXPECT_TRUE(rows) << rows.errorText();
    if (rows) {
        for (const Record& row : *rows)
            ids.push_back(row.id);
    }
    return ids;
}

const Kind favourites{
    "Favourites", 3, 4, "addFavs", "Favorites", keepRow<bz_favs>, keptIdsOf<bz_favs>,
    [] { return static_cast<dvPanelCategories*>(dvPanelFavs::instance); },
    [] { return dvPanelFavs::instance->_infoTXT; },
};

// The 7 is the panel and the 3 the cell type; this 3 has nothing to do with the favourites' panel
// number.
const Kind mealPlanner{
    "MealPlanner", 7, 3, "addToCook", "Meal Planner", keepRow<bz_tocook>, keptIdsOf<bz_tocook>,
    [] { return static_cast<dvPanelCategories*>(dvPanelToCook::instance); },
    [] { return dvPanelToCook::instance->_infoTXT; },
};

class KeptRecipesPanel : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        // Pictures never answer, so the cells keep whatever they were given.
        app.backend().unmatched().hold();
        app.markOnboardingSeen();
        app.start();
        app.step(2);
    }

    const Kind& kind() const { return GetParam(); }
    dvPanelCategories& panel() { return *kind().panel_(); }
    bool infoShown() { return kind().info()->isActiveSelf(); }

    // Without an image the list asks the server for the picture by the recipe's name when it
    // opens.
    void keep(int id, const std::string& name, const std::string& image = "")
    {
        kind().keep(app.store(), id, name, image);
    }

    void open()
    {
        app.manager().runOperation(kind().operation);
        app.step();
    }

    std::vector<PlacedCell> cells() { return CellLayoutPool::placedCellsOf(&panel()); }

    std::vector<int> cellIds()
    {
        std::vector<int> ids;
        for (const PlacedCell& cell : cells())
            ids.push_back(cell.id);
        return ids;
    }

    // Looks at the pooled widgets themselves, where cells() gives the pool's records of what was
    // placed. Rows and cells that are switched off are passed over whatever id they carry, and a
    // row may have empty slots. Null when nothing visible shows the id.
    recipeCell* shownCell(int id)
    {
        for (BZ_CellLayout* row : CellLayoutPool::rows()) {
            if (!row->_active)
                continue;
            for (recipeCell* cell : row->recipeCells) {
                if (cell && cell->id == id && cell->object()->isActiveSelf())
                    return cell;
            }
        }
        return nullptr;
    }

    // Taps the delete button of the cell showing `id`.
    void pressDelete(int id)
    {
        // The cell is looked up anew for each press, and a hidden delete button fails here instead
        // of being clicked unseen.
        recipeCell* cell = shownCell(id);
        ASSERT_NE(cell, nullptr) << "no cell shows " << id;
        ASSERT_TRUE(cell->_deleteBTN->isActiveSelf()) << "the delete button is hidden";
        cell->_deleteButton->click();
        app.step();
    }

    AppHarness app;
};

TEST_P(KeptRecipesPanel, AnEmptyListShowsOnlyItsText)
{
    open();

    EXPECT_EQ(app.shownPanel(), kind().panel);
    EXPECT_TRUE(infoShown());
    EXPECT_TRUE(cells().empty());
}

TEST_P(KeptRecipesPanel, KeptRecipesBecomeCellsInTableOrder)
{
    keep(30, "Nan's Ribs", "http://pictures/30/ribs.jpg");
    keep(10, "Brisket", "http://pictures/10/brisket.jpg");
    keep(20, "Wings", "http://pictures/20/wings.jpg");

    open();

    EXPECT_FALSE(infoShown());
    auto placed = cells();
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(cellIds(), (std::vector<int>{10, 20, 30})) << "the order SQLite reads the table in";
    // Recipe 30 was inserted first but has the highest id, so it comes last.
    EXPECT_EQ(placed[2].name, "Nan's Ribs");
    EXPECT_EQ(placed[2].image, "http://pictures/30/ribs.jpg");
    for (const PlacedCell& cell : placed) {
        EXPECT_EQ(cell.type, kind().cellType) << cell.id;
        EXPECT_EQ(cell.order, 0) << cell.id;
        EXPECT_EQ(cell.recorder, 0) << cell.id;
        ASSERT_NE(shownCell(cell.id), nullptr);
        EXPECT_TRUE(shownCell(cell.id)->_deleteBTN->isActiveSelf()) << cell.id;
    }
}

TEST_P(KeptRecipesPanel, DeletingACellTakesTheRecipeOffTheList)
{
    keep(1, "Brisket");
    keep(2, "Wings");
    keep(3, "Ribs");
    open();

    pressDelete(2);

    // The table and the cells are compared separately: a delete that reached just one of them
    // would fail.
    EXPECT_EQ(kind().keptIds(app.store()), (std::vector<int>{1, 3}));
    EXPECT_EQ(cellIds(), (std::vector<int>{1, 3}));
    EXPECT_FALSE(infoShown());

    // The last ones go: the list is empty, but its text waits for the next opening.
    pressDelete(1);
    pressDelete(3);
    EXPECT_TRUE(kind().keptIds(app.store()).empty());
    EXPECT_TRUE(cells().empty());
    EXPECT_FALSE(infoShown());

    // Leaves the list, so that the next open() is a new opening.
    app.manager().home();
    open();
    EXPECT_TRUE(infoShown());
    EXPECT_TRUE(cells().empty());
}

TEST_P(KeptRecipesPanel, ComingBackRebuildsTheListFromTheTable)
{
    keep(1, "Brisket");
    open();
    app.manager().addPanel(recipeDetails);
    // Kept while the recipe page was open, as its buttons do.
    keep(2, "Wings");

    // Only the back button is used here, not open(), so going back must itself read the table
    // again to find recipe 2.
    app.pressBack();
    app.step();

    EXPECT_EQ(app.shownPanel(), kind().panel);
    EXPECT_EQ(cellIds(), (std::vector<int>{1, 2}));
    EXPECT_FALSE(infoShown());
}

TEST_P(KeptRecipesPanel, AFailedPictureDownloadBringsTheServerAlertAndTheCellsStay)
{
    keep(1, "Brisket", "http://pictures/1/brisket.jpg");
    // Compared as a difference, so dialogs from the start do not count and exactly one alert must
    // follow.
    std::size_t before = app.dialogHistory().size();
    app.manager().connectionerror = true;

    open();

    ASSERT_EQ(app.dialogHistory().size(), before + 1);
    EXPECT_EQ(app.dialogHistory().back().title, kind().heading);
    EXPECT_EQ(cellIds(), std::vector<int>{1});
}

TEST_P(KeptRecipesPanel, ARecipeWithoutPictureAddressAsksForItByName)
{
    // No image is given, which is what triggers the request checked below.
    keep(1, "Nan's Ribs");

    open();

    auto requests = app.backend().requestsTo("/getImageThumbFromName.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].field("recipe"), "Nan's Ribs");
}

INSTANTIATE_TEST_SUITE_P(BothLists, KeptRecipesPanel, ::testing::Values(favourites, mealPlanner),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

TEST(KeptRecipesPanels, EachOpeningShowsOnlyItsOwnList)
{
    AppHarness app;
    app.backend().unmatched().hold();
    app.markOnboardingSeen();
    app.start();
    app.step(2);
    // Three favourites against one planned recipe: cells left over from the first list would show
    // up in the counts below.
    for (int id : {1, 2, 3})
        ASSERT_TRUE(app.store().dynamicDB->insert(bz_favs{id, "Fav " + std::to_string(id), ""}));
    ASSERT_TRUE(app.store().dynamicDB->insert(bz_tocook{9, "Planned", ""}));

    app.manager().addFavs();
    app.manager().addToCook();

    EXPECT_TRUE(CellLayoutPool::placedCellsOf(dvPanelFavs::instance).empty());
    auto planned = CellLayoutPool::placedCellsOf(dvPanelToCook::instance);
    ASSERT_EQ(planned.size(), 1u);
    EXPECT_EQ(planned[0].id, 9);
    // The planner's single cell reuses the first row, not a fresh one.
    EXPECT_EQ(CellLayoutPool::rows().front()->recipeCells[0]->id, 9);
}

} // namespace
} // namespace brazzly
