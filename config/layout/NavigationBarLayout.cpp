#include "config/layout/NavigationBarLayout.h"

#include "config/layout/LayoutKit.h"
#include "platform/ui/Button.h"
#include "platform/ui/FontStyle.h"
#include "platform/ui/HorizontalStack.h"
#include "platform/ui/Text.h"

namespace brazzly {

namespace {

struct Entry {
    const char* name;
    const char* label;
    const char* operation;
    // The icon's code point in the icon font, as UTF-8.
    const char* icon;
};

const Entry entries[] = {
    {"Recipes", "Recipes", "addSearch", "\ue561"},             // restaurant_menu
    {"Favourites", "Favourites", "addFavs", "\ue87d"},         // favorite
    {"Store", "Shop", "LoadShop", "\uea12"},                   // storefront
    {"ShoppingList", "List", "addShoppingPage", "\ue6b1"},     // checklist
    {"MealPlanner", "Planner", "addToCook", "\uebcc"},         // calendar_month
    {"More", "More", "home", "\ue5d3"},                        // more_horiz
};

// The label's strip along the bottom of a button.
constexpr float labelTop = 56;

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
        // The icon is drawn as text in the icon font over the coal bar; the
        // manager colours it white, and ember for the panel on screen.
        auto& object = LayoutKit::filling(bar, entry.name);
        auto& button = object.addComponent<platform::ui::Button>();
        button.onClick = LayoutKit::runsOperation(entry.operation);
        auto& iconArea = LayoutKit::box(object, "Icon", {0, 0}, {1, 1}, {0, labelTop}, {0, 0});
        auto& icon = LayoutKit::label(iconArea, "Glyph", entry.icon, iconSize, platform::ui::Alignment::MiddleCenter,
                                      LayoutKit::Color::white());
        icon.setFontStyle(platform::ui::FontStyle::Icon);
        icon.setWrapping(false);
        auto& caption = LayoutKit::box(object, "Label", {0, 0}, {1, 0}, {0, 4}, {0, labelTop});
        LayoutKit::label(caption, "Text", entry.label, platform::render::Look::navLabelSize,
                         platform::ui::Alignment::MiddleCenter, LayoutKit::ink);
        made.buttons.push_back(&button);
        made.icons.push_back(&icon);
    }
    return made;
}

} // namespace brazzly
