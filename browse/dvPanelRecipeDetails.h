#pragma once
// The recipe details panel: one recipe with its picture, texts, timings,
// ingredients, method and related recipes.
//
// FIXME: only the members the navigation and the ingredient-category
// request use are built so far; the set-up and the recipe actions follow.

#include "app/dinevoPanel.h"
#include "browse/recipeingredient.h"

#include <vector>

namespace platform::ui {
class Button;
class PictureView;
} // namespace platform::ui

namespace brazzly {

class dvPanelRecipeDetails : public dinevoPanel {
public:
    static dvPanelRecipeDetails* instance;
    // Adds the recipe to the shopping list; disabled until the ingredient
    // categories are known (layout data).
    platform::ui::Button* _shoppingListBTN = nullptr;
    // The main picture (layout data).
    platform::ui::PictureView* _rawImage = nullptr;
    // The recipe's ingredients in display order.
    std::vector<recipeingredient> recipeingredients;

    ~dvPanelRecipeDetails() override;
    void awake() override;
    void onDestroy() override;

    // The item ids of recipeingredients, in their order.
    std::vector<int> GetItems() const;
    // Shares the app through the system's share sheet.
    void ShareSocialApp();
};

} // namespace brazzly
