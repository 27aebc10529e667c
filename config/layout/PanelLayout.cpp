#include "config/layout/PanelLayout.h"

#include "accounts/login.h"
#include "app/bzyPanel.h"
#include "app/dinevoPanel.h"
#include "browse/dvPanelCategories.h"
#include "browse/dvPanelCookingTimes.h"
#include "browse/dvPanelRecipeDetails.h"
#include "browse/dvPanelRecipes.h"
#include "config/layout/LayoutKit.h"
#include "content/dvPanelTermsConditions.h"
#include "lists/dvPanelFavs.h"
#include "lists/dvPanelShopping.h"
#include "lists/dvPanelToCook.h"
#include "platform/ui/Button.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/Text.h"

#include <string>

namespace brazzly {

namespace {

using platform::ui::Alignment;
using platform::ui::SceneObject;
using platform::ui::Vec2;

constexpr float titleHeight = 180;
// Hidden panels wait this far to the right of their anchors.
constexpr float offScreen = LayoutKit::canvasWidth + 20;

// Navigation bar buttons, by index.
constexpr int navRecipes = 0;
constexpr int navFavourites = 1;
constexpr int navShoppingList = 3;
constexpr int navMealPlanner = 4;
constexpr int navMore = 5;

// The common frame of a panel: its object at the hidden offsets, a
// background and a title bar.
struct Frame {
    SceneObject* object = nullptr;
    platform::ui::Text* title = nullptr;
};

Frame frame(SceneObject& content, int id, const std::string& name, const std::string& title)
{
    SceneObject& object = LayoutKit::box(content, "Panel" + std::to_string(id) + " " + name, {0, 0}, {1, 1},
                                         {offScreen, 0}, {offScreen, 0});
    LayoutKit::background(object, LayoutKit::paper);
    SceneObject& bar = LayoutKit::topBar(object, "TitleBar", titleHeight);
    LayoutKit::background(bar, LayoutKit::charcoal);
    auto& text = LayoutKit::label(bar, "Title", title, 56, Alignment::MiddleCenter, LayoutKit::Color::white());
    return {&object, &text};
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
    return LayoutKit::label(row, "Text", text, 40, Alignment::MiddleLeft);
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
    // A menu drawer narrower than the screen, so that hidden 1000 units to
    // the left it is wholly off screen.
    Frame panel = frame(content, 0, "Home", "MORE");
    panel.object->setAnchors({0, 0}, {0.9f, 1});
    SceneObject& menu = body(panel);
    buttonRow(menu, "AboutUs", "About Us", LayoutKit::runsOperation("addAboutUs"));
    buttonRow(menu, "ContactUs", "Contact Us", LayoutKit::runsOperation("addContactUs"));
    buttonRow(menu, "Terms", "Terms & Conditions", LayoutKit::runsOperation("addTerms"));
    buttonRow(menu, "Privacy", "Privacy Policy", LayoutKit::runsOperation("addPrivacy"));
    buttonRow(menu, "Sauces", "Our Sauces", LayoutKit::runsOperation("LoadSauces"));
    buttonRow(menu, "Enquiries", "Build a Recipe App", LayoutKit::runsOperation("ContactQuinby"));
    auto& rate = buttonRow(menu, "RateApp", "Rate Our App", LayoutKit::runsOperation("RateApp"));
    // Shown by the start sequence unless the app was rated.
    panels.rateButton = rate.object()->parent();
    panels.rateButton->setActive(false);
    return &LayoutKit::attach<dinevoPanel>(*panel.object, [&](dinevoPanel& made) {
        made._whichpanel = 0;
        made._isHome = true;
        made._setNavBTN = navMore;
        made._scroll = &menu;
    });
}

dinevoPanel* buildCategories(SceneObject& content, PanelLayout::Panels& panels)
{
    Frame panel = frame(content, categoryPanel, "Categories", "RECIPES");
    SceneObject& search = LayoutKit::box(*panel.object->findChild("TitleBar"), "SearchButton", {1, 0}, {1, 1},
                                         {-260, 40}, {-24, -40});
    LayoutKit::button(search, "Button", "Search", {}, LayoutKit::ember, LayoutKit::Color::white(), 36);
    panels.searchButton = &search;
    platform::ui::FadingGroup* cover = nullptr;
    SceneObject& list = body(panel, &cover);
    return &panelOn<dvPanelCategories>(panel, categoryPanel, navRecipes, &list, cover);
}

dinevoPanel* buildRecipes(SceneObject& content)
{
    Frame panel = frame(content, recipePanel, "Recipes", "");
    platform::ui::FadingGroup* cover = nullptr;
    SceneObject& list = body(panel, &cover);
    auto& heading = line(list, "SearchHeadingTemplate", "");
    return &LayoutKit::attach<dvPanelRecipes>(*panel.object, [&](dvPanelRecipes& made) {
        made._whichpanel = recipePanel;
        made._setNavBTN = navRecipes;
        made._scroll = &list;
        made._hideBeforeScroll = cover;
        made.type = 1;
        made.categoryTXT = panel.title;
        made.searchHeadingTXT = &heading;
    });
}

dinevoPanel* buildRecipeDetails(SceneObject& content, PanelLayout::Panels& panels)
{
    Frame panel = frame(content, recipeDetails, "RecipeDetails", "RECIPE");
    platform::ui::FadingGroup* cover = nullptr;
    SceneObject& page = body(panel, &cover);
    SceneObject& pictureRow = LayoutKit::stackedRow(page, "Picture", 760);
    auto& picture = LayoutKit::background(pictureRow, LayoutKit::Color::white());
    picture.setPreserveAspect(true);
    auto& shoppingButton = buttonRow(page, "AddToShoppingList", "Add to Shopping List", {});
    SceneObject& sync = LayoutKit::box(*panel.object, "SyncShopping", {0.5f, 0.5f}, {0.5f, 0.5f}, {-80, -80},
                                       {80, 80});
    LayoutKit::background(sync, LayoutKit::ember);
    sync.setActive(false);
    panels.syncShopping = &sync;
    return &LayoutKit::attach<dvPanelRecipeDetails>(*panel.object, [&](dvPanelRecipeDetails& made) {
        made._whichpanel = recipeDetails;
        made._setNavBTN = navRecipes;
        made._scroll = &page;
        made._hideBeforeScroll = cover;
        made._rawImage = &picture;
        made._shoppingListBTN = &shoppingButton;
    });
}

template <class ListPanel>
dinevoPanel* buildStoredList(SceneObject& content, int id, const std::string& name, const std::string& title,
                             int navButton, int cellType, const std::string& emptyText)
{
    Frame panel = frame(content, id, name, title);
    SceneObject& list = body(panel);
    auto& info = line(list, "Info", emptyText);
    return &LayoutKit::attach<ListPanel>(*panel.object, [&](ListPanel& made) {
        made._whichpanel = id;
        made._setNavBTN = navButton;
        made._scroll = &list;
        made.type = cellType;
        made._infoTXT = &info;
    });
}

dinevoPanel* buildAccounts(SceneObject& content, PanelLayout::Panels& panels)
{
    Frame signUpPanel = frame(content, signUp, "SignUp", "CREATE ACCOUNT");
    SceneObject& signUpForm = body(signUpPanel);
    line(signUpForm, "Intro", "Create your free account to keep your recipes, lists and notes.");
    buttonRow(signUpForm, "HaveAccount", "I already have an account", LayoutKit::runsOperation("addSignIn"));

    Frame signInPanel = frame(content, signIn, "SignIn", "SIGN IN");
    SceneObject& signInForm = body(signInPanel);
    line(signInForm, "Intro", "Sign in with the e-mail address you signed up with.");
    buttonRow(signInForm, "NoAccount", "Create an account", LayoutKit::runsOperation("addSignUp"));

    Frame verifyPanel = frame(content, 14, "Verify", "VERIFY E-MAIL");
    SceneObject& verifyBody = body(verifyPanel);
    auto& verifyText = line(verifyBody, "Waiting", "", 240);
    verifyText.setWrapping(true);

    panels.byId[signIn] = &panelOn<dinevoPanel>(signInPanel, signIn, -1, &signInForm);
    panels.byId[14] = &panelOn<dinevoPanel>(verifyPanel, 14, -1, &verifyBody);
    // One component serves the three account screens; it sits on the
    // sign-up panel.
    auto& accounts = LayoutKit::attach<login>(*signUpPanel.object, [&](login& made) {
        made._whichpanel = signUp;
        made._scroll = &signUpForm;
        made._verifyTXT = &verifyText;
    });
    panels.accounts = &accounts;
    return &accounts;
}

dinevoPanel* buildPage(SceneObject& content, int id, const std::string& name, const std::string& title)
{
    Frame panel = frame(content, id, name, title);
    SceneObject& page = body(panel);
    return &panelOn<dvPanelTermsConditions>(panel, id, navMore, &page);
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
    panels.byId[categoryPanel] = buildCategories(content, panels);
    {
        Frame panel = frame(content, shoppinglist, "Shopping", "SHOPPING LIST");
        SceneObject& list = body(panel);
        panels.byId[shoppinglist] = &panelOn<dvPanelShopping>(panel, shoppinglist, navShoppingList, &list);
    }
    panels.byId[favouritesPanel] = buildStoredList<dvPanelFavs>(
        content, favouritesPanel, "Favourites", "FAVOURITES", navFavourites, 4, "You have no favourite recipes yet.");
    panels.byId[recipePanel] = buildRecipes(content);
    {
        Frame panel = frame(content, cookingTime, "CookingTimes", "COOKING TIMES");
        SceneObject& list = body(panel);
        panels.byId[cookingTime] = &panelOn<dvPanelCookingTimes>(panel, cookingTime, navRecipes, &list);
    }
    panels.byId[recipeDetails] = buildRecipeDetails(content, panels);
    panels.byId[mealPlannerPanel] = buildStoredList<dvPanelToCook>(
        content, mealPlannerPanel, "MealPlanner", "MEAL PLANNER", navMealPlanner, 3, "Your meal planner is empty.");
    panels.byId[terms] = buildWebPagePlaceholder(content, terms, "Terms");
    panels.byId[privacy] = buildWebPagePlaceholder(content, privacy, "Privacy");
    panels.byId[10] = buildPage(content, 10, "AboutUs", "ABOUT US");
    panels.byId[11] = buildPage(content, 11, "ContactUs", "CONTACT US");
    panels.byId[signUp] = buildAccounts(content, panels);
    return panels;
}

} // namespace brazzly
