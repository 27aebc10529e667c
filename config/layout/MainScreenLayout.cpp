/*
 * Builds the main screen under one new Canvas root and returns pointers to the parts other code
 * needs. The visible objects come first: panels, navigation bar, search box, busy icon and
 * onboarding template. The managers follow, each on its own child of `managers`, while the search
 * component goes on the search box's holder. The `attach` callbacks copy pointers gathered earlier
 * into the new component's fields, so an object has to exist before the component that refers to
 * it. The search box gets its click handlers after that, because they call the component made just
 * before.
 */
#include "config/layout/MainScreenLayout.h"

#include "accounts/cloudManager.h"
#include "accounts/login.h"
#include "api/dvDatabseManager.h"
#include "app/AppContext.h"
#include "app/SafeArea.h"
#include "app/SetupAndroid.h"
#include "app/dinevoManager.h"
#include "browse/CellLayoutPool.h"
#include "browse/entersearchitem.h"
#include "config/layout/ContentPagesLayout.h"
#include "config/layout/LayoutKit.h"
#include "config/layout/ListPanelsLayout.h"
#include "config/layout/NavigationBarLayout.h"
#include "config/layout/OnboardingLayout.h"
#include "config/layout/PanelLayout.h"
#include "config/layout/StartScreenLayout.h"
#include "content/BrowserOpener.h"
#include "content/dvPanelTermsConditions.h"
#include "messaging/DeepLinkManager.h"
#include "messaging/PushNotificator.h"
#include "platform/runtime/Device.h"
#include "platform/runtime/WeakRef.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/Scene.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"
#include "store/dvLocalDatabase.h"

namespace brazzly {

namespace {

using platform::ui::Alignment;
using platform::ui::SceneObject;

// The search box: a holder that stays active, so the search running on its
// component outlives the hiding of the visible box inside it.
struct SearchBox {
    SceneObject* object = nullptr;
    // Parent of everything visible in the box; entersearchitem receives it as `_hideme`.
    SceneObject* shown = nullptr;
    platform::ui::TextInput* input = nullptr;
    platform::ui::Button* search = nullptr;
    platform::ui::Text* searchText = nullptr;
    platform::ui::Button* clear = nullptr;
    platform::ui::Button* close = nullptr;
    platform::ui::Text* closeText = nullptr;
};

// Longest search text the field takes.
constexpr int longestSearchText = 100;

// Makes the objects and controls, but leaves the buttons without handlers: the component they call
// is attached later, and wireSearchBox then fills them in.
SearchBox buildSearchBox(SceneObject& canvas)
{
    SearchBox made;
    // Both anchors lie on the canvas's top edge, so the offsets alone set the height: from 400 to
    // 180 units below the top, 220 in all. The 180 left free above equals the height of the
    // panels' title bar.
    SceneObject& holder = LayoutKit::box(canvas, "SearchBox", {0, 1}, {1, 1}, {0, -400}, {0, -180});
    made.object = &holder;
    SceneObject& box = LayoutKit::filling(holder, "Box");
    made.shown = &box;
    LayoutKit::background(box, LayoutKit::charcoal);

    // The controls share the row by distances from the right edge: the field ends at 600, Clear
    // spans 580 to 480, Go 460 to 240 and Close 220 to 24. That leaves gaps of 20, so widening one
    // control means moving its neighbours too. The 40 at top and bottom makes each 140 high.
    SceneObject& field = LayoutKit::box(box, "Input", {0, 0}, {1, 1}, {24, 40}, {-600, -40});
    LayoutKit::background(field, LayoutKit::field);
    auto& input = field.addComponent<platform::ui::TextInput>();
    // Typed text and placeholder fill the same inset area with the same size and alignment, so
    // both start at the same spot.
    SceneObject& textArea = LayoutKit::box(field, "Text", {0, 0}, {1, 1}, {20, 0}, {-20, 0});
    auto& view = LayoutKit::label(textArea, "Value", "", 40, Alignment::MiddleLeft);
    auto& placeholder = LayoutKit::label(textArea, "Placeholder", "Recipe or ingredient", 40, Alignment::MiddleLeft,
                                         LayoutKit::quietInk);
    input.setTextView(&view);
    input.setPlaceholder(&placeholder);
    input.setCharacterLimit(longestSearchText);
    made.input = &input;

    SceneObject& clear = LayoutKit::box(box, "Clear", {1, 0}, {1, 1}, {-580, 40}, {-480, -40});
    made.clear = &LayoutKit::button(clear, "Button", "X", {}, LayoutKit::field, LayoutKit::ink);
    SceneObject& go = LayoutKit::box(box, "Go", {1, 0}, {1, 1}, {-460, 40}, {-240, -40});
    made.search = &LayoutKit::button(go, "Button", "Search", {});
    // LayoutKit::button hands back just the button, so its label is looked up among the children.
    made.searchText = made.search->object()->getComponentInChildren<platform::ui::Text>();
    SceneObject& close = LayoutKit::box(box, "Close", {1, 0}, {1, 1}, {-220, 40}, {-24, -40});
    made.close = &LayoutKit::button(close, "Button", "Close", {});
    made.closeText = made.close->object()->getComponentInChildren<platform::ui::Text>();
    return made;
}

// The box's controls, and the categories' "Search" button that opens it.
void wireSearchBox(const SearchBox& box, entersearchitem& entry, SceneObject* opener)
{
    // The handlers keep a weak reference, so a click that comes after the component has gone does
    // nothing.
    platform::WeakRef<entersearchitem> weak(entry);
    // Turns a member function into a click handler. Both lambdas capture by value, since the
    // handlers stay on the buttons long after this function and its locals are gone.
    auto calls = [weak](void (entersearchitem::*operation)()) {
        return [weak, operation] {
            if (entersearchitem* live = weak.get())
                (live->*operation)();
        };
    };
    box.search->onClick = calls(&entersearchitem::makeSearchListCombos);
    box.clear->onClick = calls(&entersearchitem::clearInput);
    box.close->onClick = calls(&entersearchitem::Close);
    // The opener may be null or have no button below it; then `open` is null and the box's own
    // three buttons are still wired.
    if (platform::ui::Button* open = opener ? opener->getComponentInChildren<platform::ui::Button>() : nullptr)
        open->onClick = calls(&entersearchitem::Open);
}

SceneObject& managerObject(SceneObject& managers, const char* name)
{
    return managers.createChild(name);
}

} // namespace

MainScreen MainScreenLayout::build(platform::ui::Scene& scene)
{
    // The pool's records belong to the screen; a rebuilt screen starts empty.
    CellLayoutPool::DestroyCellLayouts();
    // Both resets have to come before PanelLayout::build, which leads to ListPanelsLayout
    // installing this screen's row template and holder in the same pool.
    CellLayoutPool::_numberCellLayouts = 0;

    MainScreen screen;
    SceneObject& canvas = scene.createRoot("Canvas");
    screen.canvas = &canvas;
    auto& scaler = canvas.addComponent<platform::ui::CanvasScaler>();
    scaler.setReferenceResolution({LayoutKit::canvasWidth, LayoutKit::canvasHeight});
    // The screen fitting sets the same match again when it is made; the
    // panels need it now, to be laid out off screen on this canvas.
    const platform::Device& device = scene.device();
    scaler.setMatchWidthOrHeight(SafeArea::canvasMatchFor(device.screenWidth(), device.screenHeight()));

    // Just an empty parent for now; its children are added further down, once the objects their
    // components point to exist.
    SceneObject& managers = canvas.createChild("Managers");

    // The content area above the navigation bar. Its mask is the first of
    // the manager's masks, switched on when the manager is made.
    float barShare = NavigationBarLayout::height / LayoutKit::canvasHeight;
    // Anchors are fractions of the parent, so the bar's 200 units are first divided by the
    // reference canvas height to give the bottom edge.
    SceneObject& content = LayoutKit::box(canvas, "Content", {0, barShare}, {1, 1});
    auto& contentMask = content.addComponent<platform::ui::ClipMask>();
    contentMask.setEnabled(false);

    PanelLayout::Panels panels = PanelLayout::build(content);
    screen.panels = panels.byId;
    screen.accounts = panels.accounts;
    screen.rateButton = panels.rateButton;

    NavigationBarLayout::Bar bar = NavigationBarLayout::build(canvas);
    // The bar's two lists share one index order, 0 to 5: the buttons are returned to the caller,
    // the icons go to dinevoManager below.
    screen.navigationButtons = bar.buttons;
    SearchBox search = buildSearchBox(canvas);
    ContentPagesLayout::buildSurvey(canvas);
    // Turns while the in-app browser opens a recipe video; the browser
    // opener hides it again.
    SceneObject& browserLoading = LayoutKit::box(canvas, "BrowserLoading", {0.5f, 0.5f}, {0.5f, 0.5f});
    // The holder is anchored to the canvas's middle point, so an icon centred in it is centred on
    // the screen.
    ListPanelsLayout::busyIcon(browserLoading, "BusyIcon", 120);
    browserLoading.setActive(false);

    SceneObject& onboardingParent = LayoutKit::filling(canvas, "OnboardingParent");
    screen.onboardingParent = &onboardingParent;
    SceneObject& alerts = LayoutKit::filling(canvas, "Alerts");
    screen.alertsHost = &alerts;
    SceneObject& templates = LayoutKit::filling(canvas, "Templates");
    // Switched off before the template is built inside, so the template itself does not show; only
    // a copy placed elsewhere can.
    templates.setActive(false);
    SceneObject& onboardingTemplate = OnboardingLayout::buildTemplate(templates);

    // Plain one-colour pictures made in code for the manager's image fields; this one is fully
    // transparent.
    platform::ui::Picture blank = LayoutKit::solidPicture(scene, 4, 4, LayoutKit::Color::clear(), "blank");
    platform::ui::Picture notAvailable = LayoutKit::solidPicture(scene, 64, 64, LayoutKit::divider, "not-available");
    platform::ui::Picture waiting = LayoutKit::solidPicture(scene, 64, 64, LayoutKit::field, "waiting");

    // Receives the content area, not the whole canvas, as its `Panel`; the navigation bar is a
    // sibling of that area and so lies outside it.
    screen.safeArea = &LayoutKit::attach<SafeArea>(managerObject(managers, "SafeArea"), [&](SafeArea& made) {
        made._cs = &scaler;
        made.Panel = &content;
    });
    screen.store = &LayoutKit::attach<dvLocalDatabase>(managerObject(managers, "LocalDatabase"), [](dvLocalDatabase&) {});
    screen.client = &LayoutKit::attach<dvDatabseManager>(managerObject(managers, "ServerClient"), [&](dvDatabseManager& made) {
        // This `_searchBTN` is the categories' button that opens the search box. The field of the
        // same name in entersearchitem below holds the box's own Search button.
        made._searchBTN = panels.searchButton;
        made._closeBtnTXT = search.closeText;
        made.syncShopping = panels.syncShopping;
    });
    screen.cloud = &LayoutKit::attach<cloudManager>(managerObject(managers, "CloudManager"), [&](cloudManager& made) {
        made._login = panels.accounts;
        made.testLink = AppContext::current().settings().testLink;
    });
    LayoutKit::attach<DeepLinkManager>(managerObject(managers, "DeepLinkManager"), [](DeepLinkManager&) {});
    // Made before dinevoManager, which takes a pointer to it as `_bo`. `_loading` is the holder
    // switched off above, not the icon inside it.
    auto& browser = LayoutKit::attach<BrowserOpener>(managerObject(managers, "BrowserOpener"),
                                                     [&](BrowserOpener& made) { made._loading = &browserLoading; });
    LayoutKit::attach<PushNotificator>(managerObject(managers, "PushNotificator"), [](PushNotificator&) {});
    screen.manager = &LayoutKit::attach<dinevoManager>(managerObject(managers, "MainManager"), [&](dinevoManager& made) {
        made._navBTNS = bar.icons;
        made._navBTNCLR = LayoutKit::ember;
        made._bo = &browser;
        made._turnMEOn = {&contentMask};
        made._dvPanels = panels.byId;
        made._blankImage = blank;
        made._notAvailable = notAvailable;
        made._waitingForRealImage = waiting;
        made._onboardScroll = &onboardingTemplate;
        // A static_cast is not checked at run time, so ids 10 and 11 must stay
        // dvPanelTermsConditions panels. If PanelLayout puts another class there, change these two
        // lines with it.
        made._dvPanelAboutUs = static_cast<dvPanelTermsConditions*>(panels.byId[10]);
        made._dvPanelContactUs = static_cast<dvPanelTermsConditions*>(panels.byId[11]);
        made.rateAppBTN = panels.rateButton;
        made._onboardParent = &onboardingParent;
    });
    LayoutKit::attach<SetupAndroid>(managerObject(managers, "SetupAndroid"), [](SetupAndroid&) {});
    auto& entry = LayoutKit::attach<entersearchitem>(*search.object, [&](entersearchitem& made) {
        made._enteritemINPUT = search.input;
        made._searchBTN = search.search;
        made._searchTXT = search.searchText;
        // The inner box, not `search.object`: that one carries this component and has to stay
        // active.
        made._hideme = search.shown;
    });
    wireSearchBox(search, entry, panels.searchButton);
    screen.searchBox = &entry;
    // The start cover, when chosen over a start screen of its own, on top.
    if (AppContext::current().settings().startCover)
        StartScreenLayout::buildCover(canvas);
    // The result holds only pointers and lists of pointers, so copying it does not copy the
    // screen.
    return screen;
}

} // namespace brazzly
