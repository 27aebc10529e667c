#pragma once
// One row of a recipe grid: two cells side by side. Rows are made from the
// row template by the shared CellLayoutPool, placed at the end of a list's
// content area, emptied and reused from list to list; they are never
// destroyed while the app runs.

#include "platform/ui/SceneComponent.h"

#include <string>
#include <vector>

namespace platform::ui {
class LayoutElement;
class SceneObject;
} // namespace platform::ui

namespace brazzly {

class recipeCell;

class BZ_CellLayout : public platform::ui::SceneComponent {
public:
    // The row's cells, slot 0 then slot 1 (layout data).
    std::vector<recipeCell*> recipeCells;
    // The row's layout entry; the row's own when not given.
    platform::ui::LayoutElement* _lo = nullptr;
    // The slot filled last; deletions lower it, to -1 for an empty row.
    int numberloaded = 0;
    // The row is used by the current list.
    bool _active = false;
    int cellpos = -1;
    int whichCell = -1;

    void awake() override;
    void start() override;
    void onDestroy() override;

    // Cooking-time cells and related recipes.
    void SetupCell(int _cellpos, int _whichCell, int nl, int id, std::string category, int t,
                   platform::ui::SceneObject* p, bool downloadImage);
    // Every other list cell.
    void SetupCell(int _cellpos, int _whichCell, int nl, int id, std::string category, std::string image, int order,
                   int recorder, int t, platform::ui::SceneObject* p, bool downloadImage, std::string size);

    // Empties the row and puts it back under the pool's holder.
    void ClearLayout();
    // Empties and hides both cells.
    void ClearCells();

    std::unique_ptr<platform::ui::SceneComponent> clone() const override;
    void remapReferences(const platform::ui::CloneMap& map) override;

private:
    void takeLayoutElement();
    void fitHeight();
    void placeAtEnd(platform::ui::SceneObject* p);
    recipeCell* cellIn(int slot) const;
};

} // namespace brazzly
