#pragma once
// The one pool of grid rows through which every list places its cells. Rows
// (BZ_CellLayout, two cells each) are made from the row template as lists
// grow, emptied on every panel change and reused from row 0 on; they are
// never destroyed while the main screen lives. Emptied rows wait under the
// pool's holder, outside every visible panel.
//
// An index of the ids now shown keeps the "each record once" test of a list
// from walking every row for every record.

#include "platform/runtime/WeakRef.h"
#include "platform/ui/ObjectRef.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace platform::ui {
class SceneObject;
}

namespace brazzly {

class BZ_CellLayout;
class dvPanelCategories;
class recipeCell;

// A cell in use, as lists and tests read it back.
struct PlacedCell {
    const dvPanelCategories* panel = nullptr;
    int id = 0;
    std::string name;
    std::string image;
    int order = 0;
    int recorder = 0;
    int type = 0; // 0 category, 1 recipe, 2 cooking time, 3 meal planner, 4 favourite
};

// What placing a cell needs besides its place.
struct CellData {
    int id = 0;
    std::string name;
    std::string image;
    int order = 0;
    int recorder = 0;
    int type = 0;
};

class CellLayoutPool {
public:
    // Index in _cellLayouts of the row being filled; back to 0 whenever a
    // panel is shown.
    static int _numberCellLayouts;

    // The row template and the holder of emptied rows (layout data). A new
    // screen installs its own; the rows of an earlier screen are forgotten.
    static void install(platform::ui::SceneObject& cellLayout, platform::ui::SceneObject& holder);
    static platform::ui::SceneObject* holder();

    // The two questions of the placing step.
    static bool NeedNewLayout();
    static bool AddLayoutToPool();

    // Places one cell at the end of the content area `p` (full set-up, with
    // image size "thumbnail"). Returns the row used, or null when there is no
    // row template.
    static BZ_CellLayout* place(platform::ui::SceneObject& p, const CellData& cell, int cellpos, int whichCell);
    // The same with the short set-up: cooking times and related recipes.
    static BZ_CellLayout* placeShort(platform::ui::SceneObject& p, int id, const std::string& name, int type,
                                     int cellpos, int whichCell);

    // Empties every row in use and removes the search headings.
    static void DestroyCellLayouts();
    // The next cell starts a row of its own even when the row being filled
    // has its second slot free, so that it can stand below a heading.
    static void StartNewRow();

    // Every row made so far, in order of creation.
    static std::vector<BZ_CellLayout*> rows();
    // Whether some cell now shows this id.
    static bool holdsId(int id);
    // Cells tell the pool when the id they show changes (-1: empty).
    static void noteCellId(int oldId, int newId);

    // The cells in use, row by row and slot by slot.
    static std::vector<PlacedCell> placedCells();
    // The same, only those placed in one panel.
    static std::vector<PlacedCell> placedCellsOf(const dvPanelCategories* panel);

private:
    // Finds the row to fill and its slot, making a row when needed.
    static BZ_CellLayout* nextRow(platform::ui::SceneObject& p, int& slot);

    static platform::ui::ObjectRef s_template;
    static platform::ui::ObjectRef s_holder;
    static std::vector<platform::WeakRef<BZ_CellLayout>> s_rows;
    static std::unordered_map<int, int> s_shownIds;
};

} // namespace brazzly
