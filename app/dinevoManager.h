#pragma once
// The app's main manager: one object, created with the main screen, that
// lives until the app ends. It runs the start sequence (frame rate, screen
// sleep, the first server request, the picture cache folders, the one-time
// onboarding and the login check), holds the references to every panel and
// to the app-wide pictures and widgets of the layout, keeps the panel
// history, answers the Android back key and colours the navigation bar.
//
// Every parameterless operation can also be run by its name
// (InvokeAction, named calls of buttons); those names are a contract with
// the layout.
//
// Members marked "layout data" are set by the layout builder before the
// manager is attached; no operation sets them.

#include "app/activepanel.h"
#include "platform/runtime/Sequence.h"
#include "platform/ui/Color.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/Picture.h"
#include "platform/ui/SceneComponent.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {
class ProportionFitter;
class ClipMask;
class LayoutElement;
class PictureView;
class SceneObject;
class Text;
} // namespace platform::ui

namespace brazzly {

class BrowserOpener;
class dinevoPanel;
class dvPanelTermsConditions;

class dinevoManager : public platform::ui::SceneComponent {
public:
    // Picture downloads of list cells now in flight (the download limiter).
    int webRequestsSent = 0;
    // The navigation bar's buttons, by index: their icons, glyphs of the
    // icon font that the manager colours (layout data).
    std::vector<platform::ui::Text*> _navBTNS;
    // Colour of the selected navigation button (layout data).
    platform::ui::Color _navBTNCLR;
    // The in-app browser opener (layout data).
    BrowserOpener* _bo = nullptr;
    // Folders of cached full-size pictures and thumbnails; set by the start
    // sequence.
    std::string imagepath;
    std::string thumbpath;
    // The first is switched on at creation (layout data).
    std::vector<platform::ui::ClipMask*> _turnMEOn;
    static dinevoManager* instance;
    // The panels, indexed by panel id (layout data).
    std::vector<dinevoPanel*> _dvPanels;
    // The panel history; the last entry is the panel on screen.
    std::vector<activepanel> _activePanelList;
    // Shopping-list category names and their server ids, position by position.
    std::vector<std::string> _categories;
    std::vector<int> _categoriesIDs;
    // The names above came from the server in this run (not from the rows).
    bool categoriesFromServer = false;
    // Pictures of the layout.
    platform::ui::Picture _blankImage;
    platform::ui::Picture _notAvailable;
    platform::ui::Picture _waitingForRealImage;
    // The last finished download of GetImageFromServer failed.
    bool connectionerror = false;
    // The onboarding template (layout data) and the onboarding while it is
    // on screen.
    platform::ui::SceneObject* _onboardScroll = nullptr;
    platform::ui::ObjectRef _onboard;
    // The About Us and Contact Us pages (layout data).
    dvPanelTermsConditions* _dvPanelAboutUs = nullptr;
    dvPanelTermsConditions* _dvPanelContactUs = nullptr;
    // A signed-in user with a verified address is using the app.
    bool isLoggedIn = false;
    // The button that asks for a rating (layout data).
    platform::ui::SceneObject* rateAppBTN = nullptr;
    // Where the onboarding is placed (layout data).
    platform::ui::SceneObject* _onboardParent = nullptr;
    // History text and id of the panel about to open.
    std::string loadingrecipe;
    int loadingcategoryid = 0;
    // The next push happens even for the panel already shown.
    bool forceloadpanel = false;
    // A back step waits for the answer of the request it started.
    bool backPressed = false;

    ~dinevoManager() override;

    // Creation step: registers the instance, switches on the first mask.
    void awake() override;
    // Starts the start sequence.
    void start() override;
    // The Android back key.
    void update(double deltaTime) override;
    void onDestroy() override;
    bool runOperation(std::string_view name) override;

    // --- Start-up ------------------------------------------------------------------
    platform::Sequence StartSequence();
    void CheckLoginAfterStart();
    void ExitOnBoarding();

    // --- Small operations ---------------------------------------------------------------
    void ResetNavButtons();
    // Runs the parameterless operation named `a` at the runtime's next
    // processing of named calls, never inside this call.
    void InvokeAction(std::string a);
    void noInternet();
    void addToFavs(int id, std::string n, std::string im);
    void addToToCook(int id, std::string n, std::string im, bool showmessage);
    void shareEmail();
    void addRecipeAfterSTT(std::string v);

    // --- Panel history and navigation ---------------------------------------------------
    void addPanel(int wp);
    void back();
    void home();
    void ClearAvtivePanels();
    void addSearch();
    void addWaitVerify();
    void addSignIn();
    void addSignUp();
    void addRecipes();
    void addCookingTimes();
    void addRecipeDetails();
    void addFavs();
    void addToCook();
    void addShoppingPage();
    void addShopping();
    void addAboutUs();
    void addContactUs();

    // --- Picture loaders of the cache -----------------------------------------------------
    // Pictures this size or smaller on a side count as not available.
    static constexpr int smallestPicture = 32;
    // Quality of the JPEG copies stored by SaveServerToLocal.
    static constexpr int cacheJpegQuality = 75;
    // Downloads the picture at `url` into `ri`, reduced so its shorter side
    // is at most `maxdim`, and stores it as fileFolder/imagename unless
    // imagename is empty. Sets connectionerror when the download fails.
    platform::Sequence GetImageFromServer(int _cellpos, int _whichcell, std::string imagename, std::string url,
                                          platform::ui::PictureView* ri, platform::ui::LayoutElement* lo,
                                          platform::ui::ProportionFitter* arf, std::string fileFolder, int maxdim);
    // Shows the cached picture at `path` in `ri`, one frame later.
    platform::Sequence GetImageFromLocal(int _cellpos, int _whichcell, std::string path, platform::ui::PictureView* ri,
                                         platform::ui::ProportionFitter* arf, platform::ui::LayoutElement* lo,
                                         int maxdim);
    // GetImageFromLocal, except that a file that does not decode counts as
    // missing: the picture is downloaded from `url` (GetImageFromServer)
    // and stored over it as fileFolder/imagename.
    platform::Sequence GetImageFromLocalOrServer(std::string path, std::string imagename, std::string url,
                                                 platform::ui::PictureView* ri, platform::ui::ProportionFitter* arf,
                                                 std::string fileFolder, int maxdim);
    // Stores `texture` as JPEG in fileFolder/imagename, replacing any file.
    // (The loader has the copy its worker encoded stored by the workers.)
    void SaveServerToLocal(const platform::ui::Picture& texture, std::string fileFolder, std::string imagename,
                           int _cellpos, int _whichcell);

    // --- Picture cache clean-up -----------------------------------------------------------
    // Stops every sequence running on the manager, empties the cell rows when
    // asked, and releases the pictures nothing holds any more.
    void RemoveOldImages(bool _destroyCells);
    void BZY_GC();

    // --- Rating, contact and web pages -----------------------------------------------------
    void RateApp();
    void RateAppAndroid(std::string result);
    platform::Sequence RateAndroid();
    void AppRated();
    void WaitForHideRateButton();
    void LoadShop();
    void LoadSauces();
    void addTerms();
    void addPrivacy();
    // Mail links to the address in the text of `emailTxt`, or to `email`.
    void Contact(platform::ui::Text* emailTxt);
    void Contact(std::string email);
    void ContactUs();
    void ContactQuinby();

    // Names of every operation that runs by name.
    static std::vector<std::string> operationNames();

    // A tablet may turn every way; a phone is turned upright and kept so.
    static void applyOrientationRules();

    std::unique_ptr<platform::ui::SceneComponent> clone() const override { return nullptr; }

private:
    // The panel object of an id; null (with a log line) for a layout error.
    dinevoPanel* panel(int id) const;
    void showPanel(int id, bool show) const;
    // Opens `url` in the in-app browser under the brand's title.
    void openWebPage(const std::string& url);
    // Hands the system a "mailto:" link to `address` with the contact subject.
    void openMailLink(const std::string& address, const std::string& body);
    // Whether fileFolder/imagename stays in the cache; a debug line when not.
    bool mayCache(const std::string& fileFolder, const std::string& imagename) const;
    void log(const std::string& message) const;
};

} // namespace brazzly
