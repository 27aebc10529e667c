/*
 * Turns records into cells of the list panel and removes cells together with their stored records.
 * setupCell() filters a record and hands it to the shared CellLayoutPool, which picks the row;
 * deleteCell() goes the other way, from the pool's rows to the local database. Derived panels
 * share this code and replace the two instance hooks that awake() and onDestroy() call.
 */
#include "browse/dvPanelCategories.h"

#include "api/dvDatabseManager.h"
#include "app/BZ_CellLayout.h"
#include "browse/CellLayoutPool.h"
#include "browse/recipeCell.h"
#include "platform/runtime/LogPrefix.h"
#include "store/dvLocalDatabase.h"

namespace brazzly {

dvPanelCategories* dvPanelCategories::instance = nullptr;

namespace {

const platform::LogPrefix logPrefix("dvPanelCategories", 29, 30);

} // namespace

// Tests the pointer directly, because a virtual call made here would no longer reach a derived
// class's forgetInstance().
dvPanelCategories::~dvPanelCategories()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelCategories::awake()
{
    dinevoPanel::awake();
    registerInstance();
}

void dvPanelCategories::onDestroy()
{
    forgetInstance();
}

void dvPanelCategories::registerInstance()
{
    instance = this;
}

void dvPanelCategories::forgetInstance()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelCategories::Setup_dvPanelCategories()
{
    if (dvDatabseManager::instance)
        startSequence(dvDatabseManager::instance->getRecipeCategories());
}

void dvPanelCategories::setupCell(int _cellpos, int _whichCell, int id, std::string category, std::string image,
                                  int order, int hidden, int recorder, bool)
{
    cellpos = _cellpos;
    whichCell = _whichCell;
    if (hidden != 0)
        return;
    if (CellLayoutPool::holdsId(id))
        return;
    if (!_scroll) {
        log("layout error: panel " + std::to_string(_whichpanel) + " has no content area");
        return;
    }
    CellLayoutPool::place(*_scroll, {id, std::move(category), std::move(image), order, recorder, type}, cellpos,
                          whichCell);
}

void dvPanelCategories::setupCell(int _cellpos, int _whichCell, int id, std::string category, bool)
{
    cellpos = _cellpos;
    whichCell = _whichCell;
    if (!_scroll) {
        log("layout error: panel " + std::to_string(_whichpanel) + " has no content area");
        return;
    }
    CellLayoutPool::placeShort(*_scroll, id, category, 2, cellpos, whichCell);
}

void dvPanelCategories::deleteCell(recipeCell& rc)
{
    // Copied first: rc may be the very cell that ClearCell() empties below, and the id is still
    // needed for the stored record.
    int id = rc.id;
    bool found = false;
    for (BZ_CellLayout* row : CellLayoutPool::rows()) {
        for (recipeCell* cell : row->recipeCells) {
            if (!cell || cell->id != id)
                continue;
            cell->ClearCell();
            // The count is one less than the cells in the row: from 1 it drops to 0 and the row
            // stays, from 0 to -1 and the row is emptied.
            if (--row->numberloaded < 0)
                row->ClearLayout();
            found = true;
            break;
        }
        if (found)
            break;
    }
    if (!found || !dvLocalDatabase::instance)
        return;
    // Type 4 is a favourite; any other type is deleted as a to-cook record.
    if (type == 4)
        dvLocalDatabase::instance->deleteFavRecord(id);
    else
        dvLocalDatabase::instance->deleteToCookRecord(id);
}

void dvPanelCategories::log(const std::string& message) const
{
    logPrefix.write(message);
}

} // namespace brazzly
