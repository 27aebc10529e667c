// The in-app browser opener: which page opens and when, the loading
// indicator, and what closing the browser puts back.

#include "tests/support/app/AppHarness.h"

#include "app/dinevoManager.h"
#include "content/BrowserOpener.h"
#include "platform/runtime/Device.h"
#include "platform/runtime/Runtime.h"
#include "platform/system/SystemServices.h"
#include "platform/ui/SceneObject.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

using platform::IntentKind;
using platform::Orientation;

constexpr const char* videoPage = "https://video.example/watch?v=brisket";

class BrowserOpenerTest : public ::testing::Test {
protected:
    // Called by each test instead of SetUp, because the screen size has to be in the settings
    // before the app starts. The default is the tall shape of a phone.
    void start(int width = 1080, int height = 2400)
    {
        app.settings().screenWidth = width;
        app.settings().screenHeight = height;
        app.markOnboardingSeen();
        app.start();
        app.step(2);
    }

    // Looked up through the manager on each call. After a restart it therefore gives the new
    // opener, where a kept reference would point to the one that is gone.
    BrowserOpener& opener() { return *app.manager()._bo; }
    platform::SystemServices& system() { return app.app().system(); }
    platform::Device& device() { return app.app().runtime().device(); }
    bool loadingShown() { return opener()._loading->isActiveSelf(); }

    // The close is only reported to the app, so two frames are stepped to let the opener deal with
    // it before the test looks at the outcome.
    void closeBrowser()
    {
        ASSERT_TRUE(system().closeBrowser().ok());
        app.step(2);
    }

    AppHarness app;
};

TEST_F(BrowserOpenerTest, StartsOnTheStartPageWithAnEmptiedCacheAndNoIndicator)
{
    start();
    EXPECT_EQ(opener().pageToOpen, "http://127.0.0.1:8080/");
    // Counted from the intent log: the start alone has cleared the cache once. Later tests
    // therefore compare with a count taken beforehand instead of a fixed number.
    EXPECT_EQ(app.intents().count(IntentKind::ClearBrowserCache), 1u);
    EXPECT_FALSE(system().isBrowserOpen());
    ASSERT_NE(opener()._loading, nullptr);
    EXPECT_FALSE(loadingShown());
}

TEST_F(BrowserOpenerTest, AVideoShowsTheIndicatorUntilTheBrowserCloses)
{
    start();
    // The third argument asks for the loading indicator. The call shows it at once, but the
    // browser opens only in the next frame, which is why the checks before and after the step
    // differ.
    opener().LoadBrowser("Smoked Beef Brisket", videoPage, true, false);
    EXPECT_TRUE(loadingShown());
    EXPECT_FALSE(system().isBrowserOpen());
    app.step();
    ASSERT_TRUE(system().isBrowserOpen());
    EXPECT_EQ(system().browserAddress(), videoPage);
    EXPECT_EQ(system().browserOptions().title, "Smoked Beef Brisket");
    // A page that never loads is the browser's concern: the indicator stays.
    app.step(30);
    EXPECT_TRUE(loadingShown());

    // Taken just before the close, so the difference of one belongs to the close alone.
    std::size_t clears = app.intents().count(IntentKind::ClearBrowserCache);
    closeBrowser();
    EXPECT_FALSE(loadingShown());
    EXPECT_EQ(app.intents().count(IntentKind::ClearBrowserCache), clears + 1);
}

TEST_F(BrowserOpenerTest, TheLastPageAskedForOpensAgainFromTheButton)
{
    start();
    opener().LoadBrowser("Brazzly", "https://shop.example/collections/all-items", false, false);
    app.step();
    // The page was asked for without the indicator. The button below shows it all the same, so
    // that choice isn't remembered with the address.
    EXPECT_FALSE(loadingShown());
    closeBrowser();

    // Only the title is given here; the address is the one the last LoadBrowser call left behind.
    opener().OnButtonClicked("Again");
    EXPECT_TRUE(loadingShown());
    app.step();
    ASSERT_TRUE(system().isBrowserOpen());
    EXPECT_EQ(system().browserAddress(), "https://shop.example/collections/all-items");
    EXPECT_EQ(system().browserOptions().title, "Again");
    EXPECT_EQ(app.intents().count(IntentKind::OpenBrowser), 2u);
}

TEST_F(BrowserOpenerTest, ClosingPutsTheOrientationRulesBack)
{
    // Each row gives a screen size and what must hold after the close, when the page has turned
    // the device to landscape. The phone goes back to portrait and to the portrait-only rule,
    // while the tablet stays in landscape and may turn freely.
    struct Case {
        const char* what;
        int width;
        int height;
        Orientation after;
        platform::AllowedOrientations allowed;
    };
    const Case cases[] = {
        {"phone turned to landscape", 1080, 2400, Orientation::Portrait, platform::AllowedOrientations::portraitOnly()},
        {"tablet stays turned", 1536, 2048, Orientation::LandscapeLeft, platform::AllowedOrientations::all()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The size counts only at the start, so each case needs a start of its own.
        app.stop();
        start(c.width, c.height);
        opener().LoadBrowser("Brazzly", videoPage, false, false);
        app.step();
        // The page let the screen turn.
        device().setAllowedOrientations(platform::AllowedOrientations::all());
        // The turn comes after the rule was widened, as a phone that allows only portrait has no
        // landscape to turn to.
        device().setOrientation(Orientation::LandscapeLeft);
        closeBrowser();
        EXPECT_EQ(device().orientation(), c.after);
        EXPECT_EQ(device().allowedOrientations(), c.allowed);
        app.stop();
    }
}

TEST_F(BrowserOpenerTest, TheCacheCanBeClearedByHand)
{
    start();
    std::size_t clears = app.intents().count(IntentKind::ClearBrowserCache);
    opener().OnClearCacheClicked();
    EXPECT_EQ(app.intents().count(IntentKind::ClearBrowserCache), clears + 1);
}

TEST_F(BrowserOpenerTest, ACloseAfterTheScreenWasRebuiltReachesOnlyTheNewOpener)
{
    start();
    opener().LoadBrowser("Brazzly", videoPage, true, false);
    app.step();
    // The restart happens with the browser still open, so the close event has a listener from
    // before the restart to worry about.
    app.restart();
    app.step(2);
    // The new opener took over the close event; the old one is gone.
    opener().LoadBrowser("Brazzly", videoPage, true, false);
    app.step();
    // A single close must reach the new opener and take its indicator down. A call into the old
    // one would touch a destroyed object.
    closeBrowser();
    EXPECT_FALSE(loadingShown());
}

} // namespace
} // namespace brazzly
