/*
 * Fills, empties and sizes one row of cells. SetupCell is called once per slot: it records the
 * position and the slot, moves the row into the list's content area on slot 0, and passes the
 * recipe on to the cell in that slot. ClearLayout takes this back by emptying the cells and
 * parking the row under the pool's holder.
 */
#include "app/BZ_CellLayout.h"

#include "app/SafeArea.h"
#include "browse/CellLayoutPool.h"
#include "browse/recipeCell.h"
#include "platform/ui/CloneMap.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/SceneObject.h"

namespace brazzly {

void BZ_CellLayout::awake()
{
    // Sized at once as well, so the first layout after placing already
    // shows the rows at their height (the cells' lazy loading reads it).
    takeLayoutElement();
    fitHeight();
}

void BZ_CellLayout::start()
{
    takeLayoutElement();
    fitHeight();
}

void BZ_CellLayout::onDestroy()
{
    ClearCells();
}

void BZ_CellLayout::takeLayoutElement()
{
    if (!_lo && object())
        _lo = object()->getComponent<platform::ui::LayoutElement>();
}

void BZ_CellLayout::fitHeight()
{
    // Without a SafeArea instance, or with a cell height of 0, the layout entry keeps the height
    // it has.
    if (_lo && SafeArea::instance && SafeArea::instance->_cellHeight > 0)
        _lo->setMinHeight(static_cast<float>(SafeArea::instance->_cellHeight));
}

recipeCell* BZ_CellLayout::cellIn(int slot) const
{
    if (slot < 0 || slot >= static_cast<int>(recipeCells.size()))
        return nullptr;
    return recipeCells[static_cast<std::size_t>(slot)];
}

void BZ_CellLayout::placeAtEnd(platform::ui::SceneObject* p)
{
    if (p && object())
        object()->setParent(p);
}

void BZ_CellLayout::SetupCell(int _cellpos, int _whichCell, int nl, int id, std::string category, int t,
                              platform::ui::SceneObject* p, bool downloadImage)
{
    numberloaded = nl;
    cellpos = _cellpos;
    whichCell = _whichCell;
    _active = true;
    // Only slot 0 places the row; a call for slot 1 relies on the row being in the list already,
    // so slot 0 has to be filled first.
    if (nl == 0)
        placeAtEnd(p);
    recipeCell* cell = cellIn(numberloaded);
    if (!cell)
        return;
    cell->object()->setActive(true);
    cell->setupcell(_cellpos, _whichCell, id, std::move(category), t, downloadImage);
}

void BZ_CellLayout::SetupCell(int _cellpos, int _whichCell, int nl, int id, std::string category, std::string image,
                              int order, int recorder, int t, platform::ui::SceneObject* p, bool downloadImage,
                              std::string size)
{
    cellpos = _cellpos;
    whichCell = _whichCell;
    _active = true;
    numberloaded = nl;
    if (nl == 0)
        placeAtEnd(p);
    recipeCell* cell = cellIn(numberloaded);
    if (!cell)
        return;
    // Moving each cell behind its siblings puts the cells in the order they are filled, whatever
    // order an earlier use left.
    cell->object()->setAsLastSibling();
    cell->object()->setActive(true);
    cell->setupcell(_cellpos, _whichCell, id, std::move(category), std::move(image), order, recorder, t,
                    downloadImage, std::move(size));
}

void BZ_CellLayout::ClearLayout()
{
    _active = false;
    numberloaded = 0;
    ClearCells();
    if (object() && !object()->isDestroyed())
        object()->setParent(CellLayoutPool::holder());
}

void BZ_CellLayout::ClearCells()
{
    for (recipeCell* cell : recipeCells) {
        if (cell && !cell->isDestroyed())
            cell->ClearCell();
    }
}

std::unique_ptr<platform::ui::SceneComponent> BZ_CellLayout::clone() const
{
    // The copied pointers still name this row's cells and layout entry until remapReferences()
    // exchanges them through the map.
    return std::make_unique<BZ_CellLayout>(*this);
}

void BZ_CellLayout::remapReferences(const platform::ui::CloneMap& map)
{
    for (recipeCell*& cell : recipeCells)
        map.remap(cell);
    map.remap(_lo);
}

} // namespace brazzly
