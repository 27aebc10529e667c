#include "config/layout/PanelLayout.h"

#include "accounts/login.h"
#include "app/bzyPanel.h"
#include "app/dinevoPanel.h"
#include "browse/dvPanelCategories.h"
#include "browse/dvPanelCookingTimes.h"
#include "browse/dvPanelRecipeDetails.h"
#include "browse/dvPanelRecipes.h"
#include "config/layout/AccountScreensLayout.h"
#include "config/layout/ContentPagesLayout.h"
#include "config/layout/LayoutKit.h"
#include "config/layout/ListPanelsLayout.h"
#include "config/layout/RecipeDetailsLayout.h"
#include "config/layout/ShoppingListLayout.h"
#include "config/layout/ShownAtAnchors.h"
#include "content/dvPanelTermsConditions.h"
#include "lists/dvPanelFavs.h"
#include "lists/dvPanelShopping.h"
#include "lists/dvPanelToCook.h"
#include "platform/ui/Button.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <string>

namespace brazzly {

namespace {

using platform::ui::Alignment;
using platform::ui::SceneObject;
using platform::ui::Vec2;

constexpr float titleHeight = 180;
// How far the home panel hides to the left of its anchors.
constexpr float homeHideDistance = 1000;
// Added to the list's margin, text lines sit as far from the screen's edges
// as the forms' and the recipe page's text.
constexpr float textInset = 40 - LayoutKit::margin;

// Navigation bar buttons, by index.
constexpr int navRecipes = 0;
constexpr int navFavourites = 1;
constexpr int navMealPlanner = 4;
constexpr int navMore = 5;

// The common frame of a panel: its object at the hidden offsets, a
// background and a title bar.
struct Frame {
    SceneObject* object = nullptr;
    platform::ui::Text* title = nullptr;
};

// The background and title bar, on `object`.
Frame dress(SceneObject& object, const std::string& title)
{
    LayoutKit::background(object, LayoutKit::paper);
    SceneObject& bar = LayoutKit::topBar(object, "TitleBar", titleHeight);
    LayoutKit::background(bar, LayoutKit::charcoal);
    auto& text = LayoutKit::label(bar, "Title", title, 56, Alignment::MiddleCenter, LayoutKit::Color::white());
    return {&object, &text};
}

Frame frame(SceneObject& content, int id, const std::string& name, const std::string& title)
{
    return dress(LayoutKit::hiddenPanel(content, "Panel" + std::to_string(id) + " " + name), title);
}

// A scrolling body under the title bar; with a cover, the body stays
// invisible until its list has arrived and its scroll position is back.
SceneObject& body(Frame& panel, platform::ui::FadingGroup** cover = nullptr)
{
    SceneObject& content = LayoutKit::verticalScroll(*panel.object, "Body", titleHeight);
    if (cover)
        *cover = &content.parent()->addComponent<platform::ui::FadingGroup>();
    return content;
}

platform::ui::Text& line(SceneObject& content, const std::string& name, const std::string& text, float height = 100)
{
    SceneObject& row = LayoutKit::stackedRow(content, name, height);
    auto& label = LayoutKit::label(row, "Text", text, 40, Alignment::MiddleLeft);
    // Text keeps further from the edges than the buttons' faces do.
    label.object()->setOffsetMin({textInset, 0});
    label.object()->setOffsetMax({-textInset, 0});
    label.setWrapping(true);
    return label;
}

platform::ui::Button& buttonRow(SceneObject& content, const std::string& name, const std::string& text,
                                std::function<void()> onClick)
{
    SceneObject& row = LayoutKit::stackedRow(content, name, 140);
    return LayoutKit::button(row, "Button", text, std::move(onClick));
}

template <class PanelType>
PanelType& panelOn(Frame& panel, int id, int navButton, SceneObject* scroll,
                   platform::ui::FadingGroup* cover = nullptr)
{
    return LayoutKit::attach<PanelType>(*panel.object, [&](PanelType& made) {
        made._whichpanel = id;
        made._setNavBTN = navButton;
        made._scroll = scroll;
        made._hideBeforeScroll = cover;
    });
}

dinevoPanel* buildHome(SceneObject& content, PanelLayout::Panels& panels)
{
    // The home panel hides only 1000 units to the left, and every canvas is
    // wider than that. So its own rectangle is a strip no wider than 1000
    // units, which that move takes wholly off screen, and its children reach
    // from the strip across the whole content area: a menu drawer as wide
    // as the screen. It is faded out while the panel is away from its
    // anchors.
    float share = std::min(1.0f, homeHideDistance / LayoutKit::widestCanvasWidthOf(content));
    auto acrossTheContent = [share](SceneObject& child) {
        child.setAnchorMax({1 / share, child.anchorMax().y});
    };
    SceneObject& object = LayoutKit::box(content, "Panel0 Home", {0, 0}, {share, 1}, {-homeHideDistance, 0},
                                         {-homeHideDistance, 0});
    SceneObject& ground = LayoutKit::filling(object, "Ground");
    LayoutKit::background(ground, LayoutKit::paper);
    acrossTheContent(ground);
    SceneObject& bar = LayoutKit::topBar(object, "TitleBar", titleHeight);
    LayoutKit::background(bar, LayoutKit::charcoal);
    LayoutKit::label(bar, "Title", "MORE", 56, Alignment::MiddleCenter, LayoutKit::Color::white());
    acrossTheContent(bar);
    SceneObject& menu = LayoutKit::verticalScroll(object, "Body", titleHeight);
    acrossTheContent(*menu.parent());
    auto& fade = object.addComponent<platform::ui::FadingGroup>();
    LayoutKit::attach<ShownAtAnchors>(object, [&](ShownAtAnchors& made) { made.group = &fade; });
    ContentPagesLayout::menuLabel(buttonRow(menu, "AboutUs", "About Us", {}), "addAboutUs");
    ContentPagesLayout::menuLabel(buttonRow(menu, "ContactUs", "Contact Us", {}), "addContactUs");
    buttonRow(menu, "Survey", "Feedback Survey", &ContentPagesLayout::openSurvey);
    buttonRow(menu, "Terms", "Terms & Conditions", LayoutKit::runsOperation("addTerms"));
    buttonRow(menu, "Privacy", "Privacy Policy", LayoutKit::runsOperation("addPrivacy"));
    buttonRow(menu, "Sauces", "Our Sauces", LayoutKit::runsOperation("LoadSauces"));
    buttonRow(menu, "Enquiries", "Build a Recipe App", LayoutKit::runsOperation("ContactQuinby"));
    buttonRow(menu, "ShareApp", "Share the App", LayoutKit::runsOperation("shareEmail"));
    auto& rate = buttonRow(menu, "RateApp", "Rate Our App", LayoutKit::runsOperation("RateApp"));
    // Shown by the start sequence unless the app was rated.
    panels.rateButton = rate.object()->parent();
    panels.rateButton->setActive(false);
    AccountScreensLayout::deleteAccountButton(menu);
    return &LayoutKit::attach<dinevoPanel>(object, [&](dinevoPanel& made) {
        made._whichpanel = 0;
        made._isHome = true;
        made._setNavBTN = navMore;
        made._scroll = &menu;
    });
}

template <class ListPanel>
dinevoPanel* buildStoredList(SceneObject& content, int id, const std::string& name, const std::string& title,
                             int navButton, int cellType, const std::string& emptyText)
{
    Frame panel = frame(content, id, name, title);
    SceneObject& list = body(panel);
    // The whole line hides when the list has recipes, so the cells start at
    // the top; the cell rows are placed after it.
    SceneObject* info = line(list, "Info", emptyText).object()->parent();
    return &LayoutKit::attach<ListPanel>(*panel.object, [&](ListPanel& made) {
        made._whichpanel = id;
        made._setNavBTN = navButton;
        made._scroll = &list;
        made.type = cellType;
        made._infoTXT = info;
    });
}

dinevoPanel* buildAccounts(SceneObject& content, PanelLayout::Panels& panels)
{
    AccountScreensLayout::Screens screens = AccountScreensLayout::build(content);
    panels.byId[signIn] = screens.signIn;
    panels.byId[14] = screens.verify;
    panels.accounts = screens.accounts;
    return screens.signUp;
}

dinevoPanel* buildPage(SceneObject& content, int id, const std::string& name, const std::string& title,
                       ContentPagesLayout::Page page)
{
    Frame panel = frame(content, id, name, title);
    return &ContentPagesLayout::page(*panel.object, body(panel), id, navMore, page);
}

dinevoPanel* buildWebPagePlaceholder(SceneObject& content, int id, const std::string& name)
{
    // The terms and privacy pages open in the in-app browser; these ids keep
    // a panel object so the id table is whole.
    Frame panel = frame(content, id, name, "");
    return &panelOn<dinevoPanel>(panel, id, -1, nullptr);
}

} // namespace

PanelLayout::Panels PanelLayout::build(SceneObject& content)
{
    Panels panels;
    panels.byId.assign(lastPanelId + 1, nullptr);
    panels.byId[0] = buildHome(content, panels);
    // The recipe categories, recipe list and cooking times panels (1, 4, 5).
    ListPanelsLayout::build(content, panels);
    panels.byId[shoppinglist] = &ShoppingListLayout::build(content);
    panels.byId[favouritesPanel] = buildStoredList<dvPanelFavs>(
        content, favouritesPanel, "Favourites", "FAVOURITES", navFavourites, 4, "You have no favourite recipes yet.");
    panels.byId[recipeDetails] = &RecipeDetailsLayout::build(content, panels);
    panels.byId[mealPlannerPanel] = buildStoredList<dvPanelToCook>(
        content, mealPlannerPanel, "MealPlanner", "MEAL PLANNER", navMealPlanner, 3, "Your meal planner is empty.");
    panels.byId[terms] = buildWebPagePlaceholder(content, terms, "Terms");
    panels.byId[privacy] = buildWebPagePlaceholder(content, privacy, "Privacy");
    panels.byId[10] = buildPage(content, 10, "AboutUs", "ABOUT US", ContentPagesLayout::Page::AboutUs);
    panels.byId[11] = buildPage(content, 11, "ContactUs", "CONTACT US", ContentPagesLayout::Page::ContactUs);
    panels.byId[signUp] = buildAccounts(content, panels);
    return panels;
}

} // namespace brazzly
