/*
 * Places list cells into one shared set of two-cell rows. A placing call asks nextRow() for the
 * row being filled, which reuses an emptied row or clones the template, and then lets that row set
 * up slot 0 or 1. The state is static and common to every list, so install() has to run before the
 * first cell is placed. Rows keep their index until the next install(); clearing them empties them
 * but leaves them in the list. The counts behind holdsId() are as good as the noteCellId() calls
 * that feed them.
 */
#include "browse/CellLayoutPool.h"

#include "app/BZ_CellLayout.h"
#include "browse/dvPanelCategories.h"
#include "browse/dvPanelRecipes.h"
#include "browse/recipeCell.h"
#include "platform/runtime/LogPrefix.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

namespace brazzly {

int CellLayoutPool::_numberCellLayouts = 0;
platform::ui::ObjectRef CellLayoutPool::s_template;
platform::ui::ObjectRef CellLayoutPool::s_holder;
// Weak references, so the pool does not keep a row alive. The entry of a row that is gone stays
// and reads as null, which keeps the indexes of the others unchanged.
std::vector<platform::WeakRef<BZ_CellLayout>> CellLayoutPool::s_rows;
// Number of cells showing each id. A count is needed because the short set-up places cells without
// a repeat test.
std::unordered_map<int, int> CellLayoutPool::s_shownIds;

namespace {

const platform::LogPrefix logPrefix("CellLayoutPool", 29, 30);

// Null means either an index outside the list or a row that no longer exists.
BZ_CellLayout* rowAt(const std::vector<platform::WeakRef<BZ_CellLayout>>& rows, int index)
{
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return nullptr;
    return rows[static_cast<std::size_t>(index)].get();
}

} // namespace

// The index and the id counts are reset together with the rows, since both describe rows that are
// now forgotten.
void CellLayoutPool::install(platform::ui::SceneObject& cellLayout, platform::ui::SceneObject& holder)
{
    s_template = platform::ui::ObjectRef(cellLayout);
    s_holder = platform::ui::ObjectRef(holder);
    s_rows.clear();
    s_shownIds.clear();
    _numberCellLayouts = 0;
}

platform::ui::SceneObject* CellLayoutPool::holder()
{
    return s_holder.get();
}

// Decides whether the next cell opens a row. numberloaded is 0 with one cell in the row and 1 with
// two, so a third cell finds 1 in row 0, moves the index to 1 and gets true. Because it moves the
// index, call it once per placed cell.
bool CellLayoutPool::NeedNewLayout()
{
    if (s_rows.empty())
        return true;
    BZ_CellLayout* current = rowAt(s_rows, _numberCellLayouts);
    if (current && current->numberloaded == 1 && current->_active) {
        ++_numberCellLayouts;
        return true;
    }
    BZ_CellLayout* first = rowAt(s_rows, 0);
    if ((first && first->_active) || _numberCellLayouts != 0)
        return false;
    // Index 0 with row 0 not in use: filling starts again from the first row.
    return true;
}

// Tells whether the index stands just past the last row, so that a row must be made. It adds none
// itself, but pulls a larger index back: 5 with three rows becomes 3.
bool CellLayoutPool::AddLayoutToPool()
{
    int count = static_cast<int>(s_rows.size());
    if (_numberCellLayouts > count)
        _numberCellLayouts = count;
    return _numberCellLayouts == count;
}

BZ_CellLayout* CellLayoutPool::nextRow(platform::ui::SceneObject& p, int& slot)
{
    slot = 1;
    if (NeedNewLayout()) {
        slot = 0;
        if (AddLayoutToPool()) {
            platform::ui::SceneObject* rowTemplate = s_template.get();
            if (!rowTemplate) {
                logPrefix.write("layout error: no row template");
                return nullptr;
            }
            // Only a new row is put under p here; for a reused one the callers pass p on to
            // SetupCell.
            platform::ui::SceneObject& made = rowTemplate->clone(&p);
            made.setName("Row" + std::to_string(s_rows.size()));
            made.setActive(true);
            BZ_CellLayout* row = made.getComponent<BZ_CellLayout>();
            if (!row) {
                logPrefix.write("layout error: the row template has no BZ_CellLayout");
                // The clone already stands in the visible list, so it is removed again before
                // giving up.
                made.destroy();
                return nullptr;
            }
            s_rows.emplace_back(*row);
        }
    }
    BZ_CellLayout* row = rowAt(s_rows, _numberCellLayouts);
    if (!row)
        logPrefix.write("row " + std::to_string(_numberCellLayouts) + " is gone");
    return row;
}

BZ_CellLayout* CellLayoutPool::place(platform::ui::SceneObject& p, const CellData& cell, int cellpos, int whichCell)
{
    int slot = 0;
    BZ_CellLayout* row = nextRow(p, slot);
    if (row)
        row->SetupCell(cellpos, whichCell, slot, cell.id, cell.name, cell.image, cell.order, cell.recorder, cell.type,
                       &p, false, "thumbnail");
    return row;
}

BZ_CellLayout* CellLayoutPool::placeShort(platform::ui::SceneObject& p, int id, const std::string& name, int type,
                                          int cellpos, int whichCell)
{
    int slot = 0;
    BZ_CellLayout* row = nextRow(p, slot);
    if (row)
        row->SetupCell(cellpos, whichCell, slot, id, name, type, &p, true);
    return row;
}

void CellLayoutPool::DestroyCellLayouts()
{
    for (const auto& reference : s_rows) {
        BZ_CellLayout* row = reference.get();
        if (row && row->_active)
            row->ClearLayout();
    }
    if (dvPanelRecipes* recipes = dvPanelRecipes::instance) {
        for (platform::ui::Text* heading : recipes->searchHeadingCells) {
            if (heading && heading->object())
                heading->object()->destroy();
        }
        recipes->searchHeadingCells.clear();
    }
}

void CellLayoutPool::StartNewRow()
{
    // A row counted as full makes the next placing move on to the next row.
    BZ_CellLayout* current = rowAt(s_rows, _numberCellLayouts);
    // Acts only on a row with exactly one cell. After three cells, row 1 is marked full and the
    // next cell opens row 2.
    if (current && current->_active && current->numberloaded == 0)
        current->numberloaded = 1;
}

// Rows that are gone are skipped, so a position in this result need not be the row's index in
// s_rows.
std::vector<BZ_CellLayout*> CellLayoutPool::rows()
{
    std::vector<BZ_CellLayout*> alive;
    for (const auto& reference : s_rows) {
        if (BZ_CellLayout* row = reference.get())
            alive.push_back(row);
    }
    return alive;
}

bool CellLayoutPool::holdsId(int id)
{
    auto found = s_shownIds.find(id);
    return found != s_shownIds.end() && found->second > 0;
}

void CellLayoutPool::noteCellId(int oldId, int newId)
{
    if (oldId == newId)
        return;
    if (oldId != -1) {
        auto found = s_shownIds.find(oldId);
        // An id shown in two cells survives the first emptying with a count of 1; the second
        // removes the entry.
        if (found != s_shownIds.end() && --found->second <= 0)
            s_shownIds.erase(found);
    }
    if (newId != -1)
        ++s_shownIds[newId];
}

std::vector<PlacedCell> CellLayoutPool::placedCells()
{
    std::vector<PlacedCell> cells;
    for (BZ_CellLayout* row : rows()) {
        if (!row->_active)
            continue;
        // A row does not store its panel; it is found by searching upwards from the content area
        // that holds the row. Without one the panel stays null.
        const platform::ui::SceneObject* content = row->object() ? row->object()->parent() : nullptr;
        const dvPanelCategories* panel = content ? content->getComponentInParent<dvPanelCategories>() : nullptr;
        for (recipeCell* cell : row->recipeCells) {
            if (!cell || cell->id == -1)
                continue;
            cells.push_back({panel, cell->id, cell->categoryname, cell->imagepath, cell->order, cell->recorder,
                             cell->_type});
        }
    }
    return cells;
}

std::vector<PlacedCell> CellLayoutPool::placedCellsOf(const dvPanelCategories* panel)
{
    std::vector<PlacedCell> cells;
    for (PlacedCell& cell : placedCells()) {
        if (cell.panel == panel)
            cells.push_back(std::move(cell));
    }
    return cells;
}

} // namespace brazzly
