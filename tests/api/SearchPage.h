#pragma once
// The recipes panel's list as a person reads it, top to bottom: the heading
// texts and the ids of the cells shown, for the search tests.

#include "app/BZ_CellLayout.h"
#include "browse/dvPanelRecipes.h"
#include "browse/recipeCell.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

#include <string>
#include <vector>

namespace brazzly {

inline std::vector<std::string> searchPage()
{
    std::vector<std::string> lines;
    if (!dvPanelRecipes::instance || !dvPanelRecipes::instance->_scroll)
        return lines;
    platform::ui::SceneObject* list = dvPanelRecipes::instance->_scroll;
    for (int i = 0; i < list->childCount(); ++i) {
        platform::ui::SceneObject& child = list->child(i);
        if (!child.isActiveSelf() || child.isDestroyed())
            continue;
        if (auto* row = child.getComponent<BZ_CellLayout>()) {
            for (recipeCell* cell : row->recipeCells)
                if (cell->object()->isActiveSelf())
                    lines.push_back(std::to_string(cell->id));
        } else if (auto* text = child.getComponent<platform::ui::Text>()) {
            lines.push_back(text->text());
        }
    }
    return lines;
}

} // namespace brazzly
