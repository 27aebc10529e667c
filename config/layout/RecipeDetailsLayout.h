#pragma once
// The recipe details panel (id 6): picture, title, synopsis, serving text,
// the three timings, ingredients, method, related recipes, video, note and
// the recipe's buttons, in one scrolling page.

#include "config/layout/PanelLayout.h"

namespace platform::ui {
class SceneObject;
}

namespace brazzly {

class dvPanelRecipeDetails;

class RecipeDetailsLayout {
public:
    // Builds the panel inside `content`; also fills `panels.syncShopping`.
    static dvPanelRecipeDetails& build(platform::ui::SceneObject& content, PanelLayout::Panels& panels);
};

} // namespace brazzly
