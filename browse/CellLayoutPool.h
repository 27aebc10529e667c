#pragma once
// The one pool of grid rows through which every list places its cells.
//
// FIXME: the rows themselves (row template, two cells to a row, reuse from
// row 0) are not built yet. Until they are, the pool keeps a plain record of
// each cell placed since it was last emptied, in placing order, so the
// lists' rules (hidden records skipped, each id once) hold and can be read.

#include <string>
#include <vector>

namespace brazzly {

class dvPanelCategories;

struct PlacedCell {
    const dvPanelCategories* panel = nullptr;
    int id = 0;
    std::string name;
    std::string image;
    int order = 0;
    int recorder = 0;
    int type = 0; // 0 category, 1 recipe, 2 cooking time, 3 meal planner, 4 favourite
};

class CellLayoutPool {
public:
    // Index of the row being filled; back to 0 whenever a panel is shown.
    static int _numberCellLayouts;

    // Empties every row in use and removes the search headings.
    static void DestroyCellLayouts();

    static void place(PlacedCell cell);
    static bool holdsId(int id);
    // The cells placed since the pool was last emptied, in order.
    static const std::vector<PlacedCell>& placedCells() { return s_placed; }
    // The same, only those of one panel.
    static std::vector<PlacedCell> placedCellsOf(const dvPanelCategories* panel);

private:
    static std::vector<PlacedCell> s_placed;
};

} // namespace brazzly
