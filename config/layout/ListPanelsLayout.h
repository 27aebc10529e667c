#pragma once
// The three list panels (recipe categories, a recipe list, cooking times),
// the grid row template every list places its cells with, the holder of
// emptied rows, the search heading template and the busy icon.
//
// Cards come two to a row: a coal card with the picture above, kept at its
// own proportions, and a name strip below.

#include "config/layout/PanelLayout.h"

#include <string>

namespace platform::ui {
class SceneObject;
}

namespace brazzly {

class ListPanelsLayout {
public:
    // Height of the name strip under a card's picture.
    static constexpr float nameStripHeight = 96;

    // Builds the panels inside `content` into `panels` (ids 1, 4 and 5,
    // and the search button), the row template and its holder, and installs
    // them in the CellLayoutPool.
    static void build(platform::ui::SceneObject& content, PanelLayout::Panels& panels);

    // A flame-coloured busy icon of `size` units, centred in `parent`,
    // turning while it is active.
    static platform::ui::SceneObject& busyIcon(platform::ui::SceneObject& parent, std::string name, float size);

    // The row template: a BZ_CellLayout with two cells, under `parent`.
    static platform::ui::SceneObject& rowTemplate(platform::ui::SceneObject& parent);
};

} // namespace brazzly
