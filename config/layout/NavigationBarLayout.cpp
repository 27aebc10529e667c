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
    platform::ui::Picture icon = LayoutKit::navigationIcon(bar.scene());
    for (const Entry& entry : entries) {
        // The button's own picture is a light icon on a clear ground over the
        // coal bar; the manager tints it white, and ember for the panel on
        // screen.
        auto& object = LayoutKit::filling(bar, entry.name);
        auto& face = LayoutKit::background(object, LayoutKit::Color::white());
        face.setPicture(icon);
        face.setPreserveAspect(true);
        auto& button = object.addComponent<platform::ui::Button>();
        button.onClick = LayoutKit::runsOperation(entry.operation);
        auto& caption = LayoutKit::box(object, "Label", {0, 0}, {1, 0}, {0, 4}, {0, 56});
        LayoutKit::label(caption, "Text", entry.label, platform::render::Look::navLabelSize,
                         platform::ui::Alignment::MiddleCenter, LayoutKit::ink);
        made.buttons.push_back(&button);
        made.pictures.push_back(&face);
    }
    return made;
}

} // namespace brazzly
