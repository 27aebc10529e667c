/*
 * Drives which panel is on screen: a start sequence ends in a login check, that check or a named
 * operation asks for a panel, and a history list records each panel opened. Opening or going back
 * first stops the sequences running on this object and releases unused pictures, so a panel's
 * content has to be requested after that clean-up. Server requests are mostly started as sequences
 * of this object, and their answers are told apart from fresh navigation by one shared flag.
 * Picture loaders run the same way, holding widgets weakly because a panel change can remove them
 * during a wait.
 */
#include "app/dinevoManager.h"

#include "accounts/cloudManager.h"
#include "accounts/login.h"
#include "api/dvDatabseManager.h"
#include "app/AppContext.h"
#include "app/CacheFileName.h"
#include "app/PictureWork.h"
#include "app/SafeArea.h"
#include "app/bzyPanel.h"
#include "app/dinevoPanel.h"
#include "browse/CellLayoutPool.h"
#include "browse/dvPanelCategories.h"
#include "browse/dvPanelRecipeDetails.h"
#include "browse/dvPanelRecipes.h"
#include "content/BrowserOpener.h"
#include "content/MailLink.h"
#include "content/dvPanelTermsConditions.h"
#include "lists/dvPanelFavs.h"
#include "lists/dvPanelShopping.h"
#include "lists/dvPanelToCook.h"
#include "platform/dialogs/DialogService.h"
#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"
#include "platform/net/HttpClient.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/runtime/Key.h"
#include "platform/runtime/LogPrefix.h"
#include "platform/runtime/OperationTable.h"
#include "platform/runtime/Runtime.h"
#include "platform/system/SystemServices.h"
#include "platform/text/UnicodeCase.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/ProportionFitter.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"
#include "store/dvLocalDatabase.h"


namespace brazzly {

// Null before awake and after the manager goes, so the rating callback tests it before use.
dinevoManager* dinevoManager::instance = nullptr;

namespace {

const platform::LogPrefix logPrefix("dinevoManager", 29, 30);

// The verification panel has no name among the panel ids.
constexpr int verificationPanel = 14;
// These ids index _dvPanels directly, so they have to agree with the order in which the layout
// fills that list.
constexpr int homePanel = 0;
constexpr int aboutUsPanel = 10;
constexpr int contactUsPanel = 11;
// The navigation bar's store button.
constexpr std::size_t storeNavButton = 2;
// How long after a rating answer the rate button goes.
constexpr double rateButtonHideDelay = 2.0;

// Matches at any position, not only at the start of the text. back() relies on it to tell kinds of
// history entries apart.
bool contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// Built on the first call and then shared by runOperation and operationNames. The strings are
// looked up as written, so a method can be renamed in C++ but its string, odd spelling included,
// has to stay. Operations that take arguments cannot be listed here.
const platform::OperationTable<dinevoManager>& operationTable()
{
    static const platform::OperationTable<dinevoManager> table{
        // Start-up and small operations.
        {"CheckLoginAfterStart", &dinevoManager::CheckLoginAfterStart},
        {"ExitOnBoarding", &dinevoManager::ExitOnBoarding},
        {"ResetNavButtons", &dinevoManager::ResetNavButtons},
        {"noInternet", &dinevoManager::noInternet},
        {"shareEmail", &dinevoManager::shareEmail},
        // Navigation.
        {"back", &dinevoManager::back},
        {"home", &dinevoManager::home},
        {"ClearAvtivePanels", &dinevoManager::ClearAvtivePanels},
        {"addSearch", &dinevoManager::addSearch},
        {"addWaitVerify", &dinevoManager::addWaitVerify},
        {"addSignIn", &dinevoManager::addSignIn},
        {"addSignUp", &dinevoManager::addSignUp},
        {"addRecipes", &dinevoManager::addRecipes},
        {"addCookingTimes", &dinevoManager::addCookingTimes},
        {"addRecipeDetails", &dinevoManager::addRecipeDetails},
        {"addFavs", &dinevoManager::addFavs},
        {"addToCook", &dinevoManager::addToCook},
        {"addShoppingPage", &dinevoManager::addShoppingPage},
        {"addShopping", &dinevoManager::addShopping},
        {"addAboutUs", &dinevoManager::addAboutUs},
        {"addContactUs", &dinevoManager::addContactUs},
        // Picture cache.
        {"BZY_GC", &dinevoManager::BZY_GC},
        // Rating, contact and web pages.
        {"RateApp", &dinevoManager::RateApp},
        {"RateAndroid", &dinevoManager::RateAndroid},
        {"AppRated", &dinevoManager::AppRated},
        {"WaitForHideRateButton", &dinevoManager::WaitForHideRateButton},
        {"LoadShop", &dinevoManager::LoadShop},
        {"LoadSauces", &dinevoManager::LoadSauces},
        {"addTerms", &dinevoManager::addTerms},
        {"addPrivacy", &dinevoManager::addPrivacy},
        {"ContactUs", &dinevoManager::ContactUs},
        {"ContactQuinby", &dinevoManager::ContactQuinby},
    };
    return table;
}

} // namespace

// Clears the pointer only if it still names this object, so destroying an old manager does not
// unregister a newer one. onDestroy makes the same test, and whichever runs second finds nothing
// to do.
dinevoManager::~dinevoManager()
{
    if (instance == this)
        instance = nullptr;
}

void dinevoManager::log(const std::string& message) const
{
    logPrefix.write(message);
}

// --- Start-up ------------------------------------------------------------------------

void dinevoManager::awake()
{
    instance = this;
    // An empty list or a null first entry is accepted; later entries are not touched.
    if (!_turnMEOn.empty() && _turnMEOn.front())
        _turnMEOn.front()->setEnabled(true);
}

void dinevoManager::start()
{
    startSequence(StartSequence());
}

void dinevoManager::onDestroy()
{
    if (instance == this)
        instance = nullptr;
}

bool dinevoManager::runOperation(std::string_view name)
{
    return operationTable().run(*this, name);
}

std::vector<std::string> dinevoManager::operationNames()
{
    return operationTable().names();
}

// Prepares device and cache folders, waits for the end of the frame, then either checks the login
// or shows the onboarding. On a first run the login check is left to ExitOnBoarding, so no panel
// opens beneath the onboarding from here.
platform::Sequence dinevoManager::StartSequence()
{
    AppContext& context = AppContext::current();
    platform::Device& device = context.runtime().device();
    device.setTargetFrameRate(60);
    device.setScreenSleep(platform::ScreenSleep::NeverSleep);

    // On the client: the login check below opens a panel, which stops this
    // manager's sequences, and the shopping list needs the names it brings.
    if (dvDatabseManager* client = dvDatabseManager::instance)
        client->startSequence(client->getCategoroies(false));

    // Set before any panel is opened from here, because the picture loaders compare each path with
    // these two folders and refuse files outside them. A data folder "data" gives "data/images"
    // and "data/thumbnails".
    imagepath = platform::joinPath(context.dataFolderPath(), "images");
    thumbpath = platform::joinPath(context.dataFolderPath(), "thumbnails");
    for (const std::string& folder : {imagepath, thumbpath}) {
        // A failure is only logged and the start goes on; pictures can still be downloaded and
        // shown without being stored.
        auto made = platform::createFolders(folder);
        if (!made)
            log("cannot make the picture cache folder: " + made.errorText());
    }

    co_await platform::endOfFrame();

    platform::PreferencesStore& preferences = context.preferences();
    // Only the presence of the key counts, not its value. ExitOnBoarding writes it once the
    // onboarding is closed.
    if (preferences.hasKey("viewedonboarding")) {
        if (SafeArea::instance && SafeArea::instance->isIPad)
            device.setAllowedOrientations(platform::AllowedOrientations::all());
        CheckLoginAfterStart();
    } else if (_onboardScroll && _onboardParent) {
        platform::ui::SceneObject& onboarding = _onboardScroll->clone(_onboardParent);
        onboarding.setActive(true);
        // Kept so that ExitOnBoarding can find and destroy this copy; the template itself stays
        // untouched.
        _onboard = platform::ui::ObjectRef(onboarding);
    } else {
        log("layout error: no onboarding template or parent");
    }

    // The button is hidden only for the value 1, which RateAppAndroid stores for every answer but
    // "Later". A missing key reads as 0 and leaves it visible.
    if (rateAppBTN)
        rateAppBTN->setActive(preferences.getInt("brazzly_ratedapp", 0) != 1);
}

// Sorts the start into three cases: no single stored user leads to sign-up, a user with a verified
// address is logged in, and an unverified one is sent to the verification screen. It is run after
// the start sequence and again when the onboarding closes.
void dinevoManager::CheckLoginAfterStart()
{
    dvLocalDatabase* store = dvLocalDatabase::instance;
    cloudManager* cloud = cloudManager::instance;

    // Exactly one user row is required: zero rows, two rows or a missing store are all handled as
    // nobody being signed in.
    if (!store || store->GetNumberUsers() != 1) {
        isLoggedIn = false;
        addPanel(signUp);
    } else if (store->CheckVerfiedEmail()) {
        isLoggedIn = true;
    } else {
        isLoggedIn = false;
        if (cloud && cloud->_login)
            cloud->_login->ShowVerify(store->GetUserEmail());
        else
            log("layout error: no sign-in screens to show the verification on");
    }

    if (isLoggedIn) {
        dinevoPanel* verification = panel(verificationPanel);
        // Without a cloudManager there is nowhere to remember an earlier check, so each check then
        // counts as the first.
        bool firstCheck = !cloud || !cloud->appOpened;
        // A recipe waiting from a link takes precedence over the category panel. Otherwise the
        // category panel opens only on the first check or when the verification panel is showing;
        // a later check leaves the user on the present panel.
        if (cloud && !cloud->dynamicLinkRecipeName.empty() && dvDatabseManager::instance)
            dvDatabseManager::instance->LoadDynamicLinkRecipe();
        else if ((verification && verification->_active) || firstCheck)
            addSearch();
    }

    // Set last, because firstCheck above reads the old value; setting it earlier would keep the
    // category panel from opening at start.
    if (cloud)
        cloud->appOpened = true;
}

// A missing SafeArea is handled as a phone.
void dinevoManager::applyOrientationRules()
{
    platform::Device& device = AppContext::current().runtime().device();
    if (SafeArea::instance && SafeArea::instance->isIPad) {
        device.setAllowedOrientations(platform::AllowedOrientations::all());
        return;
    }
    // The screen is turned upright first and then limited to portrait.
    device.setOrientation(platform::Orientation::Portrait);
    device.setAllowedOrientations(platform::AllowedOrientations::portraitOnly());
}

// Closes the onboarding, records that it was seen and continues with the login check that the
// start sequence left out. The orientation rules are applied even when no onboarding is on screen;
// everything after them is skipped in that case.
void dinevoManager::ExitOnBoarding()
{
    applyOrientationRules();
    platform::ui::SceneObject* onboarding = _onboard.get();
    if (!onboarding)
        return;
    onboarding->destroy();
    // With the reference dropped, a second call stops at the null test above and does not repeat
    // the login check.
    _onboard.reset();
    BZY_GC();

    platform::PreferencesStore& preferences = AppContext::current().preferences();
    preferences.setInt("viewedonboarding", 1);
    // A failed save does not hold the user up, but the onboarding may then appear again at the
    // next start.
    auto saved = preferences.save();
    if (!saved)
        log("saving the preferences failed: " + saved.errorText());

    CheckLoginAfterStart();
}

// Polled once per update. The Android back key arrives as Escape; on other platforms the key is
// ignored here.
void dinevoManager::update(double)
{
    platform::Runtime& runtime = AppContext::current().runtime();
    if (runtime.device().isAndroid() && runtime.keyWentDown(platform::Key::Escape))
        back();
}

// --- Small operations -------------------------------------------------------------------

void dinevoManager::ResetNavButtons()
{
    // Null entries are skipped, so a gap in the layout's list does no harm. LoadShop calls this
    // before colouring its own button.
    for (platform::ui::Text* button : _navBTNS) {
        if (button)
            button->setColor(platform::ui::Color::white());
    }
}

void dinevoManager::InvokeAction(std::string a)
{
    invoke(std::move(a), 0.0);
}

void dinevoManager::noInternet()
{
    if (dvDatabseManager::instance)
        dvDatabseManager::instance->InternetError();
}

void dinevoManager::addToFavs(int id, std::string n, std::string im)
{
    if (dvLocalDatabase::instance)
        dvLocalDatabase::instance->InsertFavRecord(id, std::move(n), std::move(im));
}

void dinevoManager::addToToCook(int id, std::string n, std::string im, bool showmessage)
{
    if (dvLocalDatabase::instance)
        dvLocalDatabase::instance->InsertToCookRecord(id, std::move(n), std::move(im), showmessage);
}

void dinevoManager::shareEmail()
{
    if (dvPanelRecipeDetails::instance)
        dvPanelRecipeDetails::instance->ShareSocialApp();
}

// The request runs as a sequence of this manager, so opening another panel before the answer
// arrives stops it.
void dinevoManager::addRecipeAfterSTT(std::string v)
{
    if (dvDatabseManager::instance)
        startSequence(dvDatabseManager::instance->getRecipeDetails(std::move(v), true, ""));
}

// --- Panel history and navigation ------------------------------------------------------------

dinevoPanel* dinevoManager::panel(int id) const
{
    // Negative ids, ids past the end and null entries all give null and a log line, so callers
    // have to test the result.
    if (id < 0 || id >= static_cast<int>(_dvPanels.size()) || !_dvPanels[static_cast<std::size_t>(id)]) {
        log("layout error: no panel object for id " + std::to_string(id));
        return nullptr;
    }
    return _dvPanels[static_cast<std::size_t>(id)];
}

void dinevoManager::showPanel(int id, bool show) const
{
    // Showing any panel but the sign-in one tells cloudManager that sign-in was left. This happens
    // before the lookup, so also when the panel object turns out to be missing.
    if (show && id != signIn && cloudManager::instance)
        cloudManager::instance->signInPanelLeft();
    if (dinevoPanel* found = panel(id))
        found->setPosition(show);
}

// Pushes a panel onto the history and swaps the screen to it. The clean-up inside stops all
// sequences of this manager, so callers set up content or start requests only after this returns.
void dinevoManager::addPanel(int wp)
{
    // Takes the history text and id as they are now, so loadingrecipe and loadingcategoryid have
    // to be set before the call. back() later reads them from the entry to rebuild the panel.
    activepanel entry{wp, loadingrecipe, loadingcategoryid, 0.0f};

    // With no history there is no panel to hide. home() depends on this branch after it clears the
    // list.
    if (_activePanelList.empty()) {
        _activePanelList.push_back(std::move(entry));
        showPanel(wp, true);
        RemoveOldImages(true);
        forceloadpanel = false;
        return;
    }

    // The scroll position belongs to the panel being left, so it is written before the push, while
    // back() of the list is still that panel's entry.
    int lp = _activePanelList.back().whichpanel;
    dinevoPanel* leaving = panel(lp);
    if (leaving && leaving->_scroll)
        _activePanelList.back().scrollpos = leaving->_scroll->anchoredPosition().y;

    // A recipe is always pushed, so going from one recipe to another leaves two entries to step
    // back through. With recipePanel on top, asking for recipePanel again changes nothing in the
    // history and drops the new entry, unless forceloadpanel is set. When both ids are equal,
    // hiding comes before showing, which leaves the panel visible.
    if (wp == recipeDetails || wp != lp || forceloadpanel) {
        _activePanelList.push_back(std::move(entry));
        showPanel(lp, false);
        RemoveOldImages(true);
        showPanel(wp, true);
    } else {
        RemoveOldImages(true);
    }
    // The force flag holds for one call only, whether or not it was needed.
    forceloadpanel = false;
}

// Drops the top entry and rebuilds the panel below it from its stored text and id. For example,
// with categories, a search list and a recipe in the history, one step removes the recipe and
// repeats the search.
void dinevoManager::back()
{
    // The last remaining panel is never removed, so the key does nothing there.
    if (_activePanelList.size() <= 1)
        return;
    int cur = _activePanelList.back().whichpanel;
    int prev = _activePanelList[_activePanelList.size() - 2].whichpanel;

    // Has to come before the requests below: it stops every sequence of this manager and would end
    // them as well.
    RemoveOldImages(true);
    _activePanelList.pop_back();
    // Read after the pop, so these belong to the panel being returned to, not to the one being
    // left.
    int id = _activePanelList.back().catid;
    std::string text = _activePanelList.back().reciepe;

    dinevoPanel* target = panel(prev);
    dvDatabseManager* client = dvDatabseManager::instance;
    // A missing panel object gives -1 and reaches the default case: nothing is reloaded, but the
    // switch at the end still takes place.
    switch (target ? target->_whichpanel : -1) {
    case categoryPanel:
        if (dvPanelCategories::instance)
            dvPanelCategories::instance->Setup_dvPanelCategories();
        break;
    case favouritesPanel:
        if (dvPanelFavs::instance)
            dvPanelFavs::instance->Setup_dvPanelFavs();
        break;
    case recipePanel:
        // Tells addRecipes that the coming answer belongs to a step back. Without it the answer
        // would go through addPanel, whose clean-up stops running sequences.
        backPressed = true;
        if (!client)
            break;
        // The recipe list has three sources, told apart by the history text: "CT:" for a cooking
        // time, "SEARCH:" for a search, anything else for a category. "CT:" is tested first and
        // wins if both occur.
        if (contains(text, "CT:")) {
            startSequence(client->getCookingTimes());
            startSequence(client->getRecipes(id, "/getRecipesByTime.php"));
        } else if (contains(text, "SEARCH:")) {
            // Seven is the length of "SEARCH:", so "SEARCH:egg" gives "egg" and the bare marker
            // gives an empty search.
            std::string searchText = text.size() > 7 ? text.substr(7) : std::string();
            client->clearRecipeCells = true;
            client->foundSearchIngredient = false;
            startSequence(client->searchNameIngredient(std::move(searchText), nullptr));
        } else {
            // For a category the stored text serves as the heading, shown in capitals, while the
            // id selects the recipes.
            if (dvPanelRecipes::instance && dvPanelRecipes::instance->categoryTXT)
                dvPanelRecipes::instance->categoryTXT->setText(platform::UnicodeCase::upper(text));
            startSequence(client->getRecipes(id, "/getRecipesCatListOrder.php"));
        }
        break;
    case cookingTime:
        if (client)
            startSequence(client->getCookingTimes());
        break;
    case recipeDetails:
        backPressed = true;
        // The history text is what identifies the recipe to load again.
        if (client)
            startSequence(client->getRecipeDetails(text, true, ""));
        break;
    case mealPlannerPanel:
        if (dvPanelToCook::instance)
            dvPanelToCook::instance->Setup_dvPanelToCook();
        break;
    default:
        break;
    }

    // Hide first, then show: stepping back from one recipe to another uses the same panel object,
    // and the reverse order would leave it hidden.
    showPanel(cur, false);
    showPanel(prev, true);
}

// The current panel is hidden here because addPanel hides nothing when the history is empty.
// Clearing the list makes the home panel its only entry, so back() has nowhere to go from there.
void dinevoManager::home()
{
    if (!_activePanelList.empty())
        showPanel(_activePanelList.back().whichpanel, false);
    _activePanelList.clear();
    addPanel(homePanel);
}

// Keeps just the panel on screen: three entries A, B, C become C. Nothing visible changes, but
// back() does nothing until another panel is opened. The size test also keeps end() - 1 from being
// formed on an empty list.
void dinevoManager::ClearAvtivePanels()
{
    if (_activePanelList.size() > 1)
        _activePanelList.erase(_activePanelList.begin(), _activePanelList.end() - 1);
}

void dinevoManager::addSearch()
{
    // If the category panel is already active, nothing is pushed or set up again, and isLoggedIn
    // keeps its value.
    if (dvPanelCategories::instance && dvPanelCategories::instance->_active)
        return;
    addPanel(categoryPanel);
    isLoggedIn = true;
    // Set up after addPanel, whose clean-up would stop sequences started on this manager earlier.
    if (dvPanelCategories::instance)
        dvPanelCategories::instance->Setup_dvPanelCategories();
}

// Without a cloudManager the address counts as unverified and the verification panel opens.
void dinevoManager::addWaitVerify()
{
    if (cloudManager::instance && cloudManager::instance->IsEmailVerified())
        addSearch();
    else
        addPanel(verificationPanel);
}

void dinevoManager::addSignIn()
{
    addPanel(signIn);
}

void dinevoManager::addSignUp()
{
    addPanel(signUp);
}

void dinevoManager::addRecipes()
{
    // After a step back the list is already the top entry and back() shows the panel itself, so
    // only the content is filled. The flag is cleared either way, so that the next ordinary
    // opening is pushed again.
    if (!backPressed)
        addPanel(recipePanel);
    backPressed = false;
    if (dvPanelRecipes::instance)
        dvPanelRecipes::instance->Setup_Recipes();
}

void dinevoManager::addCookingTimes()
{
    if (!backPressed)
        addPanel(cookingTime);
    backPressed = false;
}

// recipeDetails is pushed even when it is already on top, so without the flag each step back to a
// recipe would add that recipe to the history a second time.
void dinevoManager::addRecipeDetails()
{
    if (!backPressed)
        addPanel(recipeDetails);
    backPressed = false;
}

void dinevoManager::addFavs()
{
    addPanel(favouritesPanel);
    if (dvPanelFavs::instance)
        dvPanelFavs::instance->Setup_dvPanelFavs();
}

void dinevoManager::addToCook()
{
    addPanel(mealPlannerPanel);
    if (dvPanelToCook::instance)
        dvPanelToCook::instance->Setup_dvPanelToCook();
}

void dinevoManager::addShoppingPage()
{
    // The syncShopping object is switched off before the page opens.
    if (dvDatabseManager::instance && dvDatabseManager::instance->syncShopping)
        dvDatabseManager::instance->syncShopping->setActive(false);
    addPanel(shoppinglist);
    if (dvPanelShopping::instance)
        dvPanelShopping::instance->Setup_dvPanelShopping();
}

// Opens no panel itself; it only starts the server request, which a later panel change will stop.
void dinevoManager::addShopping()
{
    if (dvDatabseManager::instance)
        startSequence(dvDatabseManager::instance->GetServerShoppingList());
}

void dinevoManager::addAboutUs()
{
    addPanel(aboutUsPanel);
    if (_dvPanelAboutUs)
        _dvPanelAboutUs->Setup();
}

void dinevoManager::addContactUs()
{
    addPanel(contactUsPanel);
    if (_dvPanelContactUs)
        _dvPanelContactUs->Setup();
}

// --- Picture loaders of the cache -------------------------------------------------------------

namespace {

// One short side is enough: 32 by 500 is too small, 33 by 33 is accepted.
bool isTooSmall(int width, int height)
{
    return width <= dinevoManager::smallestPicture || height <= dinevoManager::smallestPicture;
}

// A cache file's picture, read into `done`; its problem says why not.
platform::Sequence readLocal(const dinevoManager& manager, std::string path, PictureWork::Done& done)
{
    // A path outside the two cache folders is never opened; only the problem text is filled in for
    // the caller to log.
    if (CacheFileName::isCacheFile(path, manager.imagepath, manager.thumbpath)) {
        auto work = PictureWork::readCacheFile(path, PictureWork::request());
        done = co_await work;
    } else {
        done.problem = "not a file of the picture cache";
    }
}

// Shows what readLocal read, or the not-available square.
void showLocal(const dinevoManager& manager, PictureWork::Done& done, const std::string& path,
               const platform::WeakRef<platform::ui::PictureView>& view,
               const platform::WeakRef<platform::ui::ProportionFitter>& fitter)
{
    // Starts from the square placeholder at ratio 1 and replaces it only for a decoded picture of
    // sufficient size. The image is moved out of done, so the caller must not use it afterwards.
    platform::ui::Picture picture = manager._notAvailable;
    float ratio = 1;
    if (done.outcome == PictureWork::Outcome::Decoded && !isTooSmall(done.width, done.height)) {
        // The size test above excludes zero heights. A picture of 200 by 100 gives a ratio of 2.
        ratio = static_cast<float>(done.width) / static_cast<float>(done.height);
        picture = AppContext::current().scene().pictures().add(std::move(done.image), path);
    }
    if (platform::ui::PictureView* shown = view.get())
        shown->setPicture(picture);
    if (platform::ui::ProportionFitter* fitting = fitter.get())
        fitting->setAspectRatio(ratio);
}

} // namespace

// Downloads, decodes, shows and then stores a picture. The strings are taken by value because they
// have to last across the waits; the raw widget pointers are used only before the first one. The
// unnamed arguments have no effect.
platform::Sequence dinevoManager::GetImageFromServer(int, int, std::string imagename,
                                                     std::string url, platform::ui::PictureView* ri,
                                                     platform::ui::LayoutElement*,
                                                     platform::ui::ProportionFitter* arf, std::string fileFolder,
                                                     int maxdim)
{
    // Ends without touching the view or connectionerror, which keeps the result of an earlier
    // download.
    if (!ri || url.empty())
        co_return;
    // The widgets may go while the download runs.
    platform::WeakRef<platform::ui::PictureView> view(*ri);
    platform::WeakRef<platform::ui::ProportionFitter> fitter;
    if (arf)
        fitter = platform::WeakRef<platform::ui::ProportionFitter>(*arf);
    // Captures by reference, which holds because the weak references live as long as the sequence.
    // A widget that has gone is skipped.
    auto show = [&](const platform::ui::Picture& picture, float ratio) {
        if (platform::ui::PictureView* shown = view.get())
            shown->setPicture(picture);
        if (platform::ui::ProportionFitter* fitting = fitter.get())
            fitting->setAspectRatio(ratio);
    };

    platform::HttpRequest request = platform::HttpRequest::download(url);
    platform::HttpResult result = co_await AppContext::current().http().send(std::move(request));
    if (!result.ok()) {
        connectionerror = true;
        show(_notAvailable, 1);
        co_return;
    }

    // Decoded, reduced to maxdim and encoded for the cache off the frame.
    auto work = PictureWork::decode(std::move(result.bytes),
                                    PictureWork::request(maxdim, imagename.empty() ? 0 : cacheJpegQuality));
    PictureWork::Done done = co_await work;
    // A picture over the limits is reported like a failed download, unlike one that does not
    // decode, which clears connectionerror below.
    if (done.outcome == PictureWork::Outcome::OverLimit) {
        log("picture refused: " + done.problem);
        connectionerror = true;
        show(_notAvailable, 1);
        co_return;
    }
    // Bytes that do not decode count as a tiny picture (an error page).
    if (done.outcome != PictureWork::Outcome::Decoded || isTooSmall(done.width, done.height)) {
        connectionerror = false;
        show(_notAvailable, 1);
        co_return;
    }

    // Both sides are above 32 here, so the division is sound: 300 by 200 gives 1.5.
    float r = static_cast<float>(done.width) / static_cast<float>(done.height);
    platform::ui::Picture picture = AppContext::current().scene().pictures().add(std::move(done.image), url);
    // Shown before storing, so a problem with the cache never keeps the picture off the screen.
    show(picture, r);
    connectionerror = false;
    // Without a name there is nothing to store under; the decode request was given quality 0 for
    // the same reason.
    if (imagename.empty())
        co_return;
    // The picture is on screen already, but no copy was encoded. The log line tells a shortened
    // download from a problem with encoding a complete one.
    if (done.encoded.empty()) {
        log("picture not stored: " + (done.complete ? done.problem : std::string("its download was cut short")));
        co_return;
    }
    // Checked before the next statement moves both strings away.
    if (!mayCache(fileFolder, imagename))
        co_return;
    auto storing = PictureWork::storeOnWorker(std::move(fileFolder), std::move(imagename), std::move(done.encoded));
    // Failing to store is only logged; connectionerror stays false because the download itself
    // worked.
    if (platform::Status stored = co_await storing; !stored)
        log("cannot store the picture: " + stored.errorText());
}

// Uses the common loader with an empty url, which closes its download branch: an unreadable file
// then ends as the not-available picture. The remaining arguments are ignored.
platform::Sequence dinevoManager::GetImageFromLocal(int, int, std::string path, platform::ui::PictureView* ri,
                                                    platform::ui::ProportionFitter* arf,
                                                    platform::ui::LayoutElement*, int)
{
    // Without an address there is nothing to download again.
    co_await GetImageFromLocalOrServer(std::move(path), std::string(), std::string(), ri, arf, std::string(), 0);
}

platform::Sequence dinevoManager::GetImageFromLocalOrServer(std::string path, std::string imagename, std::string url,
                                                            platform::ui::PictureView* ri,
                                                            platform::ui::ProportionFitter* arf,
                                                            std::string fileFolder, int maxdim)
{
    if (!ri)
        co_return;
    // Taken before the first wait, since the cell that owns the widgets may be destroyed within
    // that one frame.
    platform::WeakRef<platform::ui::PictureView> view(*ri);
    platform::WeakRef<platform::ui::ProportionFitter> fitter;
    if (arf)
        fitter = platform::WeakRef<platform::ui::ProportionFitter>(*arf);
    co_await platform::nextFrame();

    PictureWork::Done done;
    co_await readLocal(*this, path, done);
    // Only an unreadable file is fetched again, and only with an address. A file that decodes but
    // is too small gets the placeholder instead. Testing the path once more keeps a path refused
    // by readLocal from starting a download.
    if (done.outcome == PictureWork::Outcome::Unreadable && !url.empty()
        && CacheFileName::isCacheFile(path, imagepath, thumbpath)) {
        log("cached picture unreadable (" + done.problem + "), downloaded again: " + path);
        // If the view has gone there is no download, and the unreadable file stays until the next
        // attempt to show it. The two -1 values stand in for arguments the loader ignores.
        if (platform::ui::PictureView* still = view.get())
            co_await GetImageFromServer(-1, -1, std::move(imagename), std::move(url), still, nullptr, fitter.get(),
                                        std::move(fileFolder), maxdim);
        co_return;
    }
    if (done.outcome != PictureWork::Outcome::Decoded)
        log("cannot show the cached picture " + path + ": " + done.problem);
    // Also reached when reading failed; the placeholder is then chosen inside.
    showLocal(*this, done, path, view, fitter);
}

// Encodes and stores within the call, unlike GetImageFromServer, which waits for a worker. Each
// failure is logged and leaves the caller without a result to test.
void dinevoManager::SaveServerToLocal(const platform::ui::Picture& texture, std::string fileFolder,
                                      std::string imagename, int, int)
{
    if (!texture)
        return;
    auto jpeg = platform::PictureCodec::encodeJpeg(texture.image(), cacheJpegQuality);
    if (!jpeg) {
        log("cannot encode the picture: " + jpeg.errorText());
        return;
    }
    if (!mayCache(fileFolder, imagename))
        return;
    if (auto stored = PictureWork::store(fileFolder, imagename, *jpeg); !stored)
        log("cannot store the picture: " + stored.errorText());
}

// Both loaders' stores pass through this test, so a name that came from outside cannot place a
// file beyond the image and thumbnail folders.
bool dinevoManager::mayCache(const std::string& fileFolder, const std::string& imagename) const
{
    if (CacheFileName::fileIn(fileFolder, imagename, imagepath, thumbpath))
        return true;
    log("picture not stored, its name would leave the cache: " + imagename);
    return false;
}

// --- Picture cache clean-up -------------------------------------------------------------------

void dinevoManager::RemoveOldImages(bool _destroyCells)
{
    // The order matters: sequences stop first so that no loader fills a cell being destroyed, and
    // pictures are released last, once the destroyed cells no longer hold them.
    stopAllSequences();
    if (_destroyCells)
        CellLayoutPool::DestroyCellLayouts();
    BZY_GC();
}

void dinevoManager::BZY_GC()
{
    log("BZY_GC CLEANING UP");
    AppContext::current().scene().pictures().releaseUnused();
}

// --- Rating, contact and web pages ---------------------------------------------------------------

void dinevoManager::RateApp()
{
    AppContext& context = AppContext::current();
    // Any stored value other than 0 means the question was answered, and the dialog is not shown
    // again.
    if (context.preferences().getInt("brazzly_ratedapp", 0) != 0)
        return;
    // The dialog answers with the pressed button's index: "0" Rate Now,
    // "1" Later, "2" No Thanks.
    context.dialogs().showRating("Rate Our App", "Please take a moment to rate Brazzly",
                                 {"Rate Now", "Later", "No Thanks"}, context.settings().appStoreId,
                                 [](int button) {
                                     // Goes through the static pointer because the answer may come
                                     // after the manager has gone; it is then dropped. The first
                                     // button arrives as 0 and is passed on as "0".
                                     if (dinevoManager::instance)
                                         dinevoManager::instance->RateAppAndroid(std::to_string(button));
                                 });
}

// "Later" returns with nothing stored. Every other answer, "No Thanks" included, marks the
// question as settled and hides the button.
void dinevoManager::RateAppAndroid(std::string result)
{
    // "Later": asked again in a later run.
    if (result == "1")
        return;
    // The review runs as its own sequence, so the answer is stored below whether or not the review
    // succeeds.
    if (result == "0")
        startSequence(RateAndroid());

    platform::PreferencesStore& preferences = AppContext::current().preferences();
    preferences.setInt("brazzly_ratedapp", 1);
    if (auto saved = preferences.save(); !saved)
        log("saving the preferences failed: " + saved.errorText());
    // Called by name, so the string has to match its entry in the operation table.
    invoke("WaitForHideRateButton", rateButtonHideDelay);
}

// Asks the system for a review flow and launches it. If either step fails, control falls through
// to the store page.
platform::Sequence dinevoManager::RateAndroid()
{
    platform::Result<platform::ReviewFlow> flow = co_await AppContext::current().system().requestReview();
    if (flow) {
        platform::Status launched = co_await AppContext::current().system().launchReview(*flow);
        if (launched)
            co_return;
    }

    // No in-app review: the app's store page in the system's browser.
    const Settings& settings = AppContext::current().settings();
    // Both parts are needed to build the address, so one missing setting ends the attempt with a
    // log line. The path added below begins with a slash, so the setting should not end with one.
    if (settings.playStoreAddress.empty() || settings.packageIdentifier.empty()) {
        log("no store page to open: play_store_address or package_identifier is not set");
        co_return;
    }
    AppContext::current().system().openAddress(settings.playStoreAddress + "/store/apps/details?id=" +
                                               settings.packageIdentifier);
}

void dinevoManager::AppRated()
{
    if (rateAppBTN)
        rateAppBTN->setActive(false);
}

// Gives the delayed call from RateAppAndroid a name of its own; the delay lies in that call, not
// here.
void dinevoManager::WaitForHideRateButton()
{
    AppRated();
}

void dinevoManager::openWebPage(const std::string& url)
{
    if (!_bo) {
        log("layout error: no browser opener");
        return;
    }
    _bo->LoadBrowser("Brazzly", url, false, false);
}

void dinevoManager::LoadShop()
{
    // Clears the old selection first, so that only the store button ends up coloured.
    ResetNavButtons();
    // The index is 2, so the list needs at least three entries; with fewer, the page still opens
    // and no button is coloured.
    if (storeNavButton < _navBTNS.size() && _navBTNS[storeNavButton])
        _navBTNS[storeNavButton]->setColor(_navBTNCLR);
    openWebPage(AppContext::current().settings().storePage);
    // The press is reported to the server even if openWebPage found no browser.
    if (dvDatabseManager::instance)
        startSequence(dvDatabseManager::instance->UpdatePressedShop("/updateShop.php"));
}

void dinevoManager::LoadSauces()
{
    openWebPage(AppContext::current().settings().partnerStorePage);
}

void dinevoManager::addTerms()
{
    openWebPage(AppContext::current().settings().termsPage);
}

void dinevoManager::addPrivacy()
{
    openWebPage(AppContext::current().settings().privacyPage);
}

void dinevoManager::Contact(platform::ui::Text* emailTxt)
{
    if (!emailTxt) {
        log("layout error: no text with an address to write to");
        return;
    }
    // Reads the address at the moment of the press, so it follows whatever the layout's text shows
    // then.
    Contact(emailTxt->text());
}

void dinevoManager::Contact(std::string email)
{
    openMailLink(email, "I would like to contact you about Brazzly");
}

void dinevoManager::ContactUs()
{
    openMailLink(AppContext::current().settings().contactEmail, "I would like to contact you about Brazzly.");
}

void dinevoManager::ContactQuinby()
{
    // Tested here because this message goes to the mail composer as a draft and does not pass
    // through openMailLink, which reports a link it cannot build.
    const std::string& to = AppContext::current().settings().makerEmail;
    if (to.empty()) {
        log("no address to write to: maker_email is not set");
        return;
    }
    platform::EmailDraft draft;
    draft.to = to;
    draft.subject = "Contact menuvio about a recipe App";
    draft.htmlBody = "Hi Quinby\n\nI would like to contact you about developing a recipe app for my business.";
    AppContext::current().system().composeEmail(std::move(draft));
}

void dinevoManager::openMailLink(const std::string& address, const std::string& body)
{
    // Contact and ContactUs both end here and share one subject. If no link can be made from the
    // address, the reason is logged and nothing opens.
    auto link = MailLink::make(address, "Contact Brazzly", body);
    if (!link) {
        log("no mail link: " + link.errorText());
        return;
    }
    AppContext::current().system().openAddress(*link);
}

} // namespace brazzly
