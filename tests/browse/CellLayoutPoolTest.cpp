/*
 * Checks how list panels fill a shared pool of two-slot rows, using a started app rather than
 * isolated objects. Each test opens a panel, has it place cells one id at a time, then reads the
 * pool's rows in order and compares what their slots show. Rows belong to the pool, not to a
 * panel: they outlive the list that used them and move to the next one, so a test must open its
 * panel before placing and must tell active rows from idle ones. Headings and rows are siblings in
 * the panel's list, which is why several checks compare sibling order.
 */
#include "tests/support/app/AppHarness.h"

#include "app/BZ_CellLayout.h"
#include "app/SafeArea.h"
#include "app/dinevoManager.h"
#include "browse/CellLayoutPool.h"
#include "browse/dvPanelCategories.h"
#include "browse/dvPanelCookingTimes.h"
#include "browse/dvPanelRecipes.h"
#include "browse/recipeCell.h"
#include "lists/dvPanelFavs.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

// Ids passed to addPanel. Each has to match the panel whose instance the test then fills.
constexpr int recipes = 4;
constexpr int cookingTimes = 5;
constexpr int favourites = 3;

// A nonzero hidden value keeps the record from getting a cell.
struct Record {
    int id;
    int hidden;
};

class Grid : public ::testing::Test {
protected:
    // With the onboarding marked as seen and no user stored, start-up settles before a test opens
    // its own panel.
    void SetUp() override
    {
        app.markOnboardingSeen();
        app.start();
        app.step(2);
    }

    void show(int panel)
    {
        app.manager().addPanel(panel);
    }

    // Places records without picture addresses, so no picture is asked for.
    void place(dvPanelCategories& panel, const std::vector<Record>& records)
    {
        // Hidden and repeated records are passed on too, because the skipping under test happens
        // inside setupCell.
        for (const Record& record : records)
            panel.setupCell(-1, -1, record.id, "Recipe " + std::to_string(record.id), "", 0, record.hidden, 0, false);
    }

    static std::vector<int> ids(const std::vector<PlacedCell>& cells)
    {
        std::vector<int> result;
        for (const PlacedCell& cell : cells)
            result.push_back(cell.id);
        return result;
    }

    // Ids of the rows' cells as they stand, slot by slot; -1 for an empty
    // or hidden slot.
    static std::vector<int> slots(const BZ_CellLayout& row)
    {
        // The active flag is read before the id, so whatever id a hidden cell still holds never
        // reaches a comparison.
        std::vector<int> result;
        for (recipeCell* cell : row.recipeCells)
            result.push_back(cell->object()->isActiveSelf() ? cell->id : -1);
        return result;
    }

    // Googletest builds a new fixture for each test, so each gets its own app. The exact pool
    // sizes asserted below, such as two rows for three records, need the pool to start out empty.
    AppHarness app;
};

// Slots fill in order and only accepted ids advance them: 1, 1, 4, 1 gives the single row {1, 4}.
TEST_F(Grid, RecordsFillRowsTwoBySkippingHiddenAndRepeatedIds)
{
    struct Case {
        const char* what;
        std::vector<Record> records;
        std::vector<std::vector<int>> rows;
    };
    const Case cases[] = {
        {"odd length: slot 1 of the last row stays hidden", {{1, 0}, {2, 0}, {3, 0}}, {{1, 2}, {3, -1}}},
        {"a hidden record takes no slot", {{1, 0}, {2, 1}, {3, 0}}, {{1, 3}}},
        {"a repeated id gives one cell", {{1, 0}, {1, 0}, {4, 0}, {1, 0}}, {{1, 4}}},
        {"nothing placed", {}, {}},
    };
    for (const Case& c : cases) {
        show(recipes);
        place(*dvPanelRecipes::instance, c.records);
        std::vector<std::vector<int>> shown;
        for (BZ_CellLayout* row : CellLayoutPool::rows()) {
            // Idle rows stay in the pool. The first case makes two rows and the second fills one,
            // so the other must be passed over here.
            if (row->_active)
                shown.push_back(slots(*row));
        }
        EXPECT_EQ(shown, c.rows) << c.what;
        // Id 1 recurs in the cases, so it has to be released between them or it would be skipped
        // as a repeat.
        app.manager().home();
    }
}

TEST_F(Grid, RowsSitInTheListInPlacingOrderAtTheSafeAreaHeight)
{
    show(recipes);
    place(*dvPanelRecipes::instance, {{1, 0}, {2, 0}, {3, 0}});
    // Sizes and positions are read only after a frame has run.
    app.step();
    platform::ui::SceneObject* list = dvPanelRecipes::instance->_scroll;
    std::vector<BZ_CellLayout*> rows = CellLayoutPool::rows();
    ASSERT_EQ(rows.size(), 2u);
    for (BZ_CellLayout* row : rows) {
        EXPECT_EQ(row->object()->parent(), list);
        EXPECT_FLOAT_EQ(row->object()->height(), static_cast<float>(SafeArea::instance->_cellHeight));
    }
    // Only the relative order is checked, since the list has other children, such as the heading
    // template.
    EXPECT_LT(rows[0]->object()->siblingIndex(), rows[1]->object()->siblingIndex());
    // Cells are as wide as the screen fitting says, side by side.
    recipeCell* first = rows[0]->recipeCells[0];
    recipeCell* second = rows[0]->recipeCells[1];
    EXPECT_FLOAT_EQ(first->object()->width(), static_cast<float>(SafeArea::instance->_cellWidth));
    EXPECT_LT(first->object()->canvasRect().x, second->object()->canvasRect().x);
}

TEST_F(Grid, ASecondListReusesTheRowsFromRowZeroBeforeMakingNewOnes)
{
    show(recipes);
    place(*dvPanelRecipes::instance, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
    std::vector<BZ_CellLayout*> first = CellLayoutPool::rows();
    ASSERT_EQ(first.size(), 3u);

    show(cookingTimes);
    for (int id : {11, 12, 13})
        dvPanelCookingTimes::instance->setupCell(-1, -1, id, "Time " + std::to_string(id), true);
    // Three cells need two rows, so rows 0 and 1 are taken and row 2 stays idle.
    std::vector<BZ_CellLayout*> second = CellLayoutPool::rows();
    ASSERT_EQ(second.size(), 3u) << "no row is made while earlier rows are free";
    EXPECT_EQ(slots(*second[0]), (std::vector<int>{11, 12}));
    EXPECT_EQ(slots(*second[1]), (std::vector<int>{13, -1}));
    EXPECT_FALSE(second[2]->_active);
    // Reused rows moved into the new list; the unused one waits in the pool.
    EXPECT_EQ(second[0]->object()->parent(), dvPanelCookingTimes::instance->_scroll);
    EXPECT_EQ(second[1]->object()->parent(), dvPanelCookingTimes::instance->_scroll);
    EXPECT_EQ(second[2]->object()->parent(), CellLayoutPool::holder());
    EXPECT_EQ(ids(CellLayoutPool::placedCellsOf(dvPanelCookingTimes::instance)), (std::vector<int>{11, 12, 13}));
    EXPECT_TRUE(CellLayoutPool::placedCellsOf(dvPanelRecipes::instance).empty());

    // A longer list uses all three and adds new rows at the end.
    show(recipes);
    // Ids 21 to 28 are eight cells, hence four rows: the three existing ones, compared by pointer
    // below, and a new one holding 27 and 28.
    std::vector<Record> longer;
    for (int id = 21; id <= 28; ++id)
        longer.push_back({id, 0});
    place(*dvPanelRecipes::instance, longer);
    std::vector<BZ_CellLayout*> third = CellLayoutPool::rows();
    ASSERT_EQ(third.size(), 4u);
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(third[i], first[i]) << i;
    EXPECT_EQ(slots(*third[3]), (std::vector<int>{27, 28}));
}

// Filling slot 0 sends the row to the end of the list, so a reused row lands below a heading added
// before it. Without that move it would keep its old place above the heading.
TEST_F(Grid, SettingUpSlotZeroOfAReusedRowMovesItBehindWhatIsAlreadyThere)
{
    show(recipes);
    place(*dvPanelRecipes::instance, {{1, 0}, {2, 0}});
    show(recipes);
    dvPanelRecipes::instance->addSearchHeading("By name");
    place(*dvPanelRecipes::instance, {{3, 0}});
    platform::ui::SceneObject* list = dvPanelRecipes::instance->_scroll;
    BZ_CellLayout* row = CellLayoutPool::rows()[0];
    platform::ui::SceneObject* heading = dvPanelRecipes::instance->searchHeadingCells.at(0)->object();
    EXPECT_GT(row->object()->siblingIndex(), heading->siblingIndex());
    EXPECT_EQ(row->object()->siblingIndex(), list->childCount() - 1);
    // Slot 1 leaves the row where it is.
    int before = row->object()->siblingIndex();
    // The row still has slot 1 free, so id 4 joins id 3 there and stays above this second heading.
    dvPanelRecipes::instance->addSearchHeading("By ingredient");
    place(*dvPanelRecipes::instance, {{4, 0}});
    EXPECT_EQ(row->object()->siblingIndex(), before);
    EXPECT_EQ(slots(*row), (std::vector<int>{3, 4}));
}

TEST_F(Grid, SearchHeadingsInterleaveWithTheirCellsAndGoWithTheRows)
{
    show(recipes);
    dvPanelRecipes& panel = *dvPanelRecipes::instance;
    EXPECT_FALSE(panel.searchHeadingTXT->object()->isActiveSelf());
    panel.addSearchHeading("Chicken");
    place(panel, {{1, 0}, {2, 0}, {3, 0}, {4, 0}});
    panel.addSearchHeading("Garlic");
    place(panel, {{2, 0}, {5, 0}});

    // Flattens the list in sibling order, giving heading texts and slot ids in one sequence.
    // Inactive children, including the heading template, are left out.
    std::vector<std::string> order;
    platform::ui::SceneObject* list = panel._scroll;
    for (int i = 0; i < list->childCount(); ++i) {
        platform::ui::SceneObject& child = list->child(i);
        if (!child.isActiveSelf())
            continue;
        if (auto* row = child.getComponent<BZ_CellLayout>()) {
            for (int id : slots(*row))
                order.push_back(std::to_string(id));
        } else if (auto* text = child.getComponent<platform::ui::Text>()) {
            order.push_back(text->text());
        }
    }
    // The repeated id 2 under the second heading gets no cell.
    EXPECT_EQ(order, (std::vector<std::string>{"Chicken", "1", "2", "3", "4", "Garlic", "5", "-1"}));

    // The records of headings and cells are empty as soon as this returns; the list's children are
    // counted one step later.
    CellLayoutPool::DestroyCellLayouts();
    EXPECT_TRUE(panel.searchHeadingCells.empty());
    EXPECT_TRUE(CellLayoutPool::placedCells().empty());
    app.step();
    int headings = 0;
    // Inactive children count here, unlike in the walk above, so the template accounts for the
    // expected 1.
    for (int i = 0; i < list->childCount(); ++i)
        headings += list->child(i).getComponent<platform::ui::Text>() ? 1 : 0;
    EXPECT_EQ(headings, 1) << "only the template is left";
}

// The expected numberloaded is one less than the number of cells left, not the last slot in use:
// deleting 1 from {1, 2} leaves id 2 in slot 1 but gives 0.
TEST_F(Grid, DeletingCellsLeavesTheGapOrEmptiesTheRow)
{
    struct Case {
        const char* what;
        std::vector<int> deleted;
        std::vector<std::vector<int>> activeRows;
        std::vector<int> numberloaded;
    };
    const Case cases[] = {
        {"the first of two: the second keeps its slot", {1}, {{-1, 2}, {3, -1}}, {0, 0}},
        {"the only cell of a row: the row goes", {3}, {{1, 2}}, {1}},
        {"both cells of a row: the row goes", {1, 2}, {{3, -1}}, {0}},
        {"an id not shown: nothing changes", {9}, {{1, 2}, {3, -1}}, {1, 0}},
    };
    for (const Case& c : cases) {
        show(favourites);
        // The count is shared by all lists, so it is set back for each case to begin from the same
        // value.
        CellLayoutPool::_numberCellLayouts = 0;
        place(*dvPanelFavs::instance, {{1, 0}, {2, 0}, {3, 0}});
        app.log().clear();
        for (int id : c.deleted) {
            // The probe is not a placed cell and carries only an id, so the match has to be made
            // by id. For {1, 2}, the first deletion leaves {-1, 2} and the second empties the row.
            recipeCell probe;
            probe.id = id;
            dvPanelFavs::instance->deleteCell(probe);
        }
        std::vector<std::vector<int>> active;
        std::vector<int> loaded;
        for (BZ_CellLayout* row : CellLayoutPool::rows()) {
            if (!row->_active)
                continue;
            active.push_back(slots(*row));
            loaded.push_back(row->numberloaded);
            EXPECT_EQ(row->object()->parent(), dvPanelFavs::instance->_scroll) << c.what;
        }
        EXPECT_EQ(active, c.activeRows) << c.what;
        EXPECT_EQ(loaded, c.numberloaded) << c.what;
        // A deleted id may be shown again.
        for (int id : c.deleted)
            EXPECT_FALSE(CellLayoutPool::holdsId(id)) << c.what;
        app.manager().home();
    }
}

} // namespace
} // namespace brazzly
