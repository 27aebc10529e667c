#pragma once
// Names of the panel ids. Ids 0 (home), 10 (About Us), 11 (Contact Us) and
// 14 (waiting for e-mail verification) have no name and are used as plain
// numbers.

namespace brazzly {

enum bzyPanel {
    categoryPanel = 1,
    shoppinglist = 2,
    favouritesPanel = 3,
    recipePanel = 4,
    cookingTime = 5,
    recipeDetails = 6,
    mealPlannerPanel = 7,
    terms = 8,
    privacy = 9,
    signUp = 12,
    signIn = 13,
};

// Every id from 0 to this one has a panel object in the layout.
inline constexpr int lastPanelId = 14;

} // namespace brazzly
