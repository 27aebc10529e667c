#pragma once
// The list panel: a grid of cells, two to a row, placed through the shared
// CellLayoutPool. The recipe categories panel is this class itself; the
// recipe-list, cooking-time, favourites and meal-planner panels derive from
// it, each with its own instance.

#include "app/dinevoPanel.h"

#include <string>

namespace brazzly {

class recipeCell;

class dvPanelCategories : public dinevoPanel {
public:
    // The categories panel; set when that panel is created.
    static dvPanelCategories* instance;
    // The cell type this panel gives its cells (layout data):
    // 0 category, 1 recipe, 2 cooking time, 3 meal planner, 4 favourite.
    int type = 0;
    // The last position values passed to setupCell; every caller passes -1.
    int cellpos = -1;
    int whichCell = -1;

    ~dvPanelCategories() override;
    void awake() override;
    void onDestroy() override;

    // Fills the categories panel: starts the recipe-categories request.
    void Setup_dvPanelCategories();

    // Adds one category or recipe cell. Hidden records and ids already shown
    // in the list get no cell.
    void setupCell(int _cellpos, int _whichCell, int id, std::string category, std::string image, int order,
                   int hidden, int recorder, bool downloadImage);
    // Adds one cooking-time cell: no picture, no hidden or repeat test.
    void setupCell(int _cellpos, int _whichCell, int id, std::string category, bool downloadImage);
    // Removes a favourite or meal-planner cell (the first with rc's id) and
    // its stored record. The other cell of its row stays in its slot.
    void deleteCell(recipeCell& rc);

protected:
    // Each list panel class keeps its own instance.
    virtual void registerInstance();
    virtual void forgetInstance();

private:
    void log(const std::string& message) const;
};

} // namespace brazzly
