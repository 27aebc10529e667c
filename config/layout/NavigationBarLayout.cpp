#include "config/layout/NavigationBarLayout.h"

#include "config/layout/LayoutKit.h"
#include "platform/ui/Button.h"
#include "platform/ui/HorizontalStack.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/Text.h"

namespace brazzly {

namespace {

struct Entry {
    const char* name;
    const char* label;
    const char* operation;
};

const Entry entries[] = {
    {"Recipes", "Recipes", "addSearch"},
    {"Favourites", "Favourites", "addFavs"},
    {"Store", "Shop", "LoadShop"},
    {"ShoppingList", "List", "addShoppingPage"},
    {"MealPlanner", "Planner", "addToCook"},
    {"More", "More", "home"},
};

} // namespace

NavigationBarLayout::Bar NavigationBarLayout::build(platform::ui::SceneObject& canvas)
{
    auto& bar = LayoutKit::box(canvas, "NavigationBar", {0, 0}, {1, 0}, {0, 0}, {0, height});
    LayoutKit::background(bar, LayoutKit::charcoal);
    auto& row = bar.addComponent<platform::ui::HorizontalStack>();
    row.setPadding({12, 12, 16, 16});
    row.setSpacing(12);
    row.setControlChildWidth(true);
    row.setControlChildHeight(true);

    Bar made;
    for (const Entry& entry : entries) {
        // Every button starts white; the panel on screen colours its own.
        auto& button = LayoutKit::button(bar, entry.name, entry.label, LayoutKit::runsOperation(entry.operation),
                                         LayoutKit::Color::white(), LayoutKit::ink, 30);
        made.buttons.push_back(&button);
        made.pictures.push_back(button.object()->getComponent<platform::ui::PictureView>());
    }
    return made;
}

} // namespace brazzly
