#include "browse/CellLayoutPool.h"

#include <algorithm>

namespace brazzly {

int CellLayoutPool::_numberCellLayouts = 0;
std::vector<PlacedCell> CellLayoutPool::s_placed;

void CellLayoutPool::DestroyCellLayouts()
{
    s_placed.clear();
}

void CellLayoutPool::place(PlacedCell cell)
{
    s_placed.push_back(std::move(cell));
}

bool CellLayoutPool::holdsId(int id)
{
    return std::any_of(s_placed.begin(), s_placed.end(), [id](const PlacedCell& cell) { return cell.id == id; });
}

std::vector<PlacedCell> CellLayoutPool::placedCellsOf(const dvPanelCategories* panel)
{
    std::vector<PlacedCell> cells;
    for (const PlacedCell& cell : s_placed) {
        if (cell.panel == panel)
            cells.push_back(cell);
    }
    return cells;
}

} // namespace brazzly
