#include "tests/support/app/AppHarness.h"

#include "accounts/cloudManager.h"
#include "accounts/login.h"
#include "app/SafeArea.h"
#include "app/dinevoManager.h"
#include "app/dinevoPanel.h"
#include "platform/files/Files.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include <sys/stat.h>

namespace brazzly {
namespace {

const char* const categoriesAnswer =
    R"({"categories":[{"id":7,"category":"Meat"},{"id":3,"category":"Veg"},{"id":12,"category":"Spices"}]})";

bz_user storedUser(int verified)
{
    return bz_user{"uid-1", "Sam", "sam@example.org", "AB1 2CD", "0123", 1, verified,
                   verified ? "202401021530" : "000000000000"};
}

TEST(Startup, FirstStartShowsTheOnboardingAndLeavingItRunsTheLoginCheck)
{
    AppHarness app;
    app.start();
    app.step(3);

    // The onboarding is on screen, inside its parent, and no panel was opened.
    ASSERT_TRUE(app.manager()._onboard);
    EXPECT_EQ(app.manager()._onboard->parent(), app.manager()._onboardParent);
    EXPECT_TRUE(app.manager()._onboard->isActiveInHierarchy());
    EXPECT_TRUE(app.historyIds().empty());
    EXPECT_TRUE(app.activePanelIds().empty());
    EXPECT_FALSE(app.preferences().hasKey("viewedonboarding"));

    // Its button runs the operation by name, at the next named-call step.
    platform::ui::ObjectRef onboarding = app.manager()._onboard;
    app.log().clear();
    app.manager().InvokeAction("ExitOnBoarding");
    EXPECT_TRUE(app.manager()._onboard);
    app.step();

    EXPECT_FALSE(app.manager()._onboard);
    EXPECT_TRUE(!onboarding || onboarding->isDestroyed()) << "the onboarding object itself is gone";
    EXPECT_EQ(app.preferences().getInt("viewedonboarding", 0), 1);
    // One clean-up for the onboarding, one for the sign-up panel's push.
    auto lines = app.log().lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("BZY_GC CLEANING UP") != std::string::npos; }),
              2);
    // No user is stored, so the login check opened the sign-up panel.
    EXPECT_EQ(app.historyIds(), std::vector<int>{12});
    EXPECT_FALSE(app.manager().isLoggedIn);

    // The key was written to storage at once: the next start skips the onboarding.
    app.restart();
    app.step(2);
    EXPECT_FALSE(app.manager()._onboard);
    EXPECT_EQ(app.historyIds(), std::vector<int>{12});
}

TEST(Startup, ExitOnBoardingWithNoOnboardingOnlyAppliesTheOrientationRules)
{
    AppHarness app;
    app.markOnboardingSeen();
    app.start();
    app.step(2);
    auto history = app.historyIds();
    platform::Device& device = app.app().runtime().device();
    device.setAllowedOrientations(platform::AllowedOrientations::all());
    device.setOrientation(platform::Orientation::LandscapeLeft);

    app.manager().ExitOnBoarding();

    EXPECT_EQ(device.orientation(), platform::Orientation::Portrait);
    EXPECT_EQ(device.allowedOrientations(), platform::AllowedOrientations::portraitOnly());
    EXPECT_EQ(app.historyIds(), history);
}

TEST(Startup, SecondStartWithNoUserOpensTheSignUpPanel)
{
    AppHarness app;
    app.markOnboardingSeen();
    app.start();

    EXPECT_EQ(app.historyIds(), std::vector<int>{12});
    EXPECT_EQ(app.activePanelIds(), std::vector<int>{12});
    EXPECT_FALSE(app.manager().isLoggedIn);
    EXPECT_TRUE(cloudManager::instance->appOpened);
}

TEST(Startup, UnverifiedUserGetsTheVerificationScreenForTheStoredAddress)
{
    AppHarness app;
    app.markOnboardingSeen();
    app.seedUser(storedUser(0));
    app.start();

    login* screens = cloudManager::instance->_login;
    ASSERT_NE(screens, nullptr);
    EXPECT_EQ(screens->_verifyTXT->text(), "Waiting for email verification for\nsam@example.org");
    EXPECT_FALSE(app.manager().isLoggedIn);

    // The screen asks the account service at once; with nobody signed in to
    // it (this app has no service), the session has expired: the user signs
    // in again, and the screen and its poll are gone.
    EXPECT_FALSE(screens->_verifyactive);
    EXPECT_EQ(app.historyIds(), std::vector<int>{13});
    EXPECT_EQ(app.dialogTitles(), std::vector<std::string>{"Session Expired"});
    app.step(static_cast<int>(4.0 / AppHarness::frameTime) + 2);
    EXPECT_EQ(app.dialogTitles(), std::vector<std::string>{"Session Expired"});
}

TEST(Startup, VerifiedUserGetsTheCategoriesPanel)
{
    AppHarness app;
    app.markOnboardingSeen();
    app.seedUser(storedUser(1));
    app.start();
    app.step(2);

    EXPECT_EQ(app.historyIds(), std::vector<int>{1});
    EXPECT_EQ(app.activePanelIds(), std::vector<int>{1});
    EXPECT_TRUE(app.manager().isLoggedIn);
    // The categories panel's set-up asked for the recipe categories.
    auto paths = app.requestPaths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/getRecipeCategories.php"), paths.end());

    // A second check while the categories panel shows opens nothing; while
    // the verification panel shows, it opens the categories.
    app.manager().CheckLoginAfterStart();
    EXPECT_EQ(app.historyIds(), std::vector<int>{1});
    app.manager().addPanel(14);
    app.manager().CheckLoginAfterStart();
    EXPECT_EQ(app.historyIds(), (std::vector<int>{1, 14, 1}));
}

TEST(Startup, VerifiedUserWithAPendingLinkGetsTheLinkedRecipeInstead)
{
    AppHarness app;
    app.markOnboardingSeen();
    app.seedUser(storedUser(1));
    app.backend().on("/getRecipeName.php").reply("Smoky Ribs");
    app.start([] { cloudManager::instance->dynamicLinkRecipeName = "34"; });
    app.step(3);

    EXPECT_TRUE(app.historyIds().empty());
    EXPECT_TRUE(app.manager().isLoggedIn);
    EXPECT_TRUE(cloudManager::instance->dynamicLinkRecipeName.empty());
    auto lookups = app.backend().requestsTo("/getRecipeName.php");
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].fields(), (std::vector<platform::FormField>{{"id", "34"}}));
    // The name answered becomes the history text of the recipe to open.
    EXPECT_EQ(app.manager().loadingrecipe, "Smoky Ribs");
    ASSERT_TRUE(app.stepUntil([&] { return !app.backend().requestsTo("/getRecipeDetails.php").empty(); }, 5));
    EXPECT_EQ(app.backend().requestsTo("/getRecipeDetails.php")[0].field("name"), "Smoky Ribs");
    EXPECT_TRUE(app.backend().requestsTo("/getRecipeCategories.php").empty());
}

TEST(Startup, StartUpRequestsGoOutInOrderWithTheirForms)
{
    AppHarness app;
    app.markOnboardingSeen();
    app.seedUser(storedUser(1));
    app.start();
    app.step(3);

    const auto& requests = app.backend().requests();
    ASSERT_GE(requests.size(), 2u);
    // The shopping categories first, sent at once in the start step...
    EXPECT_EQ(app.requestPaths()[0], "/getCategories.php");
    EXPECT_EQ(requests[0].method(), platform::HttpMethod::Get);
    EXPECT_TRUE(requests[0].fields().empty());
    EXPECT_EQ(requests[0].url(), std::string(AppHarness::baseUrl) + "/getCategories.php");
    // ...then the recipe categories of the panel the check opened, one frame later.
    EXPECT_EQ(app.requestPaths()[1], "/getRecipeCategories.php");
    EXPECT_EQ(requests[1].method(), platform::HttpMethod::Get);
    EXPECT_TRUE(requests[1].fields().empty());
    EXPECT_GT(requests[1].frame, requests[0].frame);
}

TEST(Startup, TheShoppingCategoryRequestOutlivesTheFirstPush)
{
    AppHarness app;
    app.markOnboardingSeen();
    // The answer comes in a later frame, as over a real network.
    app.backend().on("/getCategories.php").reply(categoriesAnswer).afterFrames(1);
    app.start();
    app.step(5);

    // The sign-up push at the end of the first frame stops the manager's
    // sequences; the start-up request runs on the client and still lands,
    // so the shopping list has its names at its first opening.
    EXPECT_EQ(app.historyIds(), std::vector<int>{12});
    EXPECT_FALSE(app.manager()._categories.empty());
    EXPECT_EQ(app.manager()._categories.back(), "Other");
}

TEST(Startup, CategoryAnswerDuringTheOnboardingFillsTheListsWithOtherLast)
{
    AppHarness app;
    app.backend().on("/getCategories.php").reply(categoriesAnswer);
    app.start();
    app.step(3);

    EXPECT_EQ(app.manager()._categories, (std::vector<std::string>{"Meat", "Veg", "Spices", "Other"}));
    EXPECT_EQ(app.manager()._categoriesIDs, (std::vector<int>{7, 3, 12, -100}));
}

TEST(Startup, StartSequenceSetsTheDeviceAndMakesTheCacheFolders)
{
    AppHarness app;
    app.start();
    platform::Device& device = app.app().runtime().device();
    EXPECT_EQ(device.targetFrameRate(), 60);
    EXPECT_EQ(device.screenSleep(), platform::ScreenSleep::NeverSleep);
    EXPECT_EQ(app.manager().imagepath, app.dataFolder() + "/images");
    EXPECT_EQ(app.manager().thumbpath, app.dataFolder() + "/thumbnails");
    EXPECT_TRUE(platform::folderExists(app.manager().imagepath));
    EXPECT_TRUE(platform::folderExists(app.manager().thumbpath));
}

TEST(Startup, TheDataFolderTheDatabaseAndThePreferencesAreTheOwnersOnly)
{
    // They hold the user's address, name and post code. Files an earlier
    // version left readable to others are tightened at start.
    AppHarness app;
    app.markOnboardingSeen();
    app.seedUser(storedUser(1));
    for (const auto& [path, loose] : {std::pair{app.dataFolder(), 0755}, std::pair{app.databasePath(), 0644},
                                      std::pair{app.preferencesPath(), 0644}})
        ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(loose)), 0) << path;

    app.start();
    app.step(3);
    app.preferences().setInt("marker", 1);
    ASSERT_TRUE(app.preferences().save().ok());

    auto modeOf = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0u;
    };
    EXPECT_EQ(modeOf(app.dataFolder()), 0700u);
    EXPECT_EQ(modeOf(app.databasePath()), 0600u);
    EXPECT_EQ(modeOf(app.preferencesPath()), 0600u) << "also once saved again";
}

TEST(Startup, AFreshDatabaseIsTheOwnersOnly)
{
    AppHarness app;
    app.start();
    app.step(3);
    struct stat info {};
    ASSERT_EQ(::stat(app.databasePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Startup, RateButtonFollowsTheRatedPreference)
{
    struct Case {
        bool setRated;
        int rated;
        bool shown;
    };
    for (Case c : {Case{false, 0, true}, Case{true, 0, true}, Case{true, 1, false}}) {
        AppHarness app;
        app.markOnboardingSeen();
        if (c.setRated)
            app.setPreference("brazzly_ratedapp", c.rated);
        app.start();
        EXPECT_EQ(app.manager().rateAppBTN->isActiveSelf(), c.shown) << "rated " << c.rated;
    }
}

TEST(Startup, ScreenProportionsDecideTabletAndOrientations)
{
    struct Case {
        int width;
        int height;
        bool tablet;
    };
    for (Case c : {Case{1080, 2400, false}, Case{1080, 1920, false}, Case{1600, 2560, false},
                   Case{1536, 2048, true}}) {
        AppHarness app;
        app.markOnboardingSeen();
        app.settings().screenWidth = c.width;
        app.settings().screenHeight = c.height;
        app.start();
        const platform::Device& device = app.app().runtime().device();
        EXPECT_EQ(SafeArea::instance->isIPad, c.tablet) << c.width << "x" << c.height;
        EXPECT_EQ(device.allowedOrientations(), c.tablet ? platform::AllowedOrientations::all()
                                                         : platform::AllowedOrientations::portraitOnly())
            << c.width << "x" << c.height;
    }
}

TEST(Startup, AndroidBackKeyGoesBackOnlyOnAndroid)
{
    for (bool android : {true, false}) {
        AppHarness app;
        app.markOnboardingSeen();
        app.start();
        app.app().runtime().device().setAndroid(android);
        app.manager().addSignIn();
        ASSERT_EQ(app.historyIds(), (std::vector<int>{12, 13}));

        app.pressBack();

        std::vector<int> expected = android ? std::vector<int>{12} : std::vector<int>{12, 13};
        EXPECT_EQ(app.historyIds(), expected) << android;
    }
}

TEST(Startup, OperationsRunByNameAfterTheCallReturns)
{
    AppHarness app;
    app.markOnboardingSeen();
    app.start();

    app.manager().InvokeAction("home");
    // Nothing happens inside the call...
    EXPECT_EQ(app.historyIds(), std::vector<int>{12});
    app.step();
    // ...the home panel opens at the next processing of named calls.
    EXPECT_EQ(app.historyIds(), std::vector<int>{0});

    app.manager().InvokeAction("noSuchOperation");
    app.step();
    EXPECT_EQ(app.historyIds(), std::vector<int>{0});
}

TEST(Startup, EveryNamedOperationIsInTheTable)
{
    const char* const required[] = {
        "home", "back", "addSearch", "addWaitVerify", "addFavs", "addToCook", "addShopping", "addShoppingPage",
        "addSignIn", "addSignUp", "addRecipes", "addCookingTimes", "addRecipeDetails", "addAboutUs",
        "addContactUs", "ClearAvtivePanels", "CheckLoginAfterStart", "ExitOnBoarding", "ResetNavButtons",
        "noInternet", "shareEmail", "BZY_GC", "addTerms", "addPrivacy", "LoadShop", "LoadSauces", "RateApp",
        "RateAndroid", "AppRated", "WaitForHideRateButton", "ContactUs", "ContactQuinby"};
    auto names = dinevoManager::operationNames();
    for (const char* name : required)
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

} // namespace
} // namespace brazzly
