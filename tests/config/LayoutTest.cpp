/*
 * Starts the whole app on the test harness and checks the objects that the built main screen hands
 * to the manager: panels, navigation buttons, onboarding pages and masks. The fixture brings the
 * app to its first settled main screen, and the tests then click buttons, step frames and read
 * which panel is shown. The last test creates an app of its own, because it has to begin on the
 * start screen rather than the main one.
 */
#include "tests/support/app/AppHarness.h"

#include "accounts/cloudManager.h"
#include "app/dinevoManager.h"
#include "app/dinevoPanel.h"
#include "config/layout/StartScreenLayout.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace brazzly {
namespace {

class MainScreenLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mark has to be stored before the start, or the onboarding pages would come up over
        // the screen under test. It lives in the preferences file, which the onboarding test
        // deletes to get the pages back.
        app.markOnboardingSeen();
        app.start();
        app.step(2);
        screen = app.app().mainScreenObjects();
        ASSERT_NE(screen, nullptr);
    }

    AppHarness app;
    const MainScreen* screen = nullptr;
};

TEST_F(MainScreenLayoutTest, EveryPanelIdHasAPanelCarryingItsId)
{
    // The size is asserted before the loops because they index the vector directly from 0 to 14.
    ASSERT_EQ(app.manager()._dvPanels.size(), 15u);
    for (int id = 0; id <= 14; ++id) {
        dinevoPanel* panel = app.manager()._dvPanels[static_cast<std::size_t>(id)];
        ASSERT_NE(panel, nullptr) << id;
        EXPECT_EQ(panel->_whichpanel, id);
        EXPECT_EQ(panel->_isHome, id == 0) << id;
    }
    // Only the panels a server answer fills have a cover.
    for (int id = 0; id <= 14; ++id) {
        bool covered = app.manager()._dvPanels[static_cast<std::size_t>(id)]->_hideBeforeScroll != nullptr;
        EXPECT_EQ(covered, id == 1 || id == 4 || id == 6) << id;
    }
    EXPECT_EQ(cloudManager::instance->_login, screen->accounts);
}

TEST_F(MainScreenLayoutTest, HiddenPanelsLieOffScreenAndTheShownOneFillsTheContentArea)
{
    ASSERT_EQ(app.shownPanel(), 12);
    app.step();
    const platform::ui::Rect content = app.manager()._dvPanels[12]->_rect->parent()->canvasRect();
    for (int id = 0; id <= 14; ++id) {
        platform::ui::Rect rect = app.manager()._dvPanels[static_cast<std::size_t>(id)]->_rect->canvasRect();
        if (id == 12) {
            EXPECT_FLOAT_EQ(rect.x, content.x);
            EXPECT_FLOAT_EQ(rect.width, content.width);
        } else {
            // Off screen means wholly to the right or wholly to the left, and touching edges
            // count. With a content area from 0 to 1080, a panel at x 1080 passes and one at x
            // 1079 fails. Only the horizontal position is compared.
            bool offScreen = rect.x >= content.x + content.width || rect.x + rect.width <= content.x;
            EXPECT_TRUE(offScreen) << id;
        }
    }
}

TEST_F(MainScreenLayoutTest, NavigationButtonsRunTheirOperationsWithTheStoreAtIndexTwo)
{
    // Each pair is a button's index and the id of the panel it must open; the last one leads to
    // panel 0, the home panel. Index 2 is left out because its button is judged by the request it
    // sends, further down.
    const std::vector<std::pair<int, int>> opens{{0, 1}, {1, 3}, {3, 2}, {4, 7}, {5, 0}};
    ASSERT_EQ(screen->navigationButtons.size(), 6u);
    for (auto [button, panel] : opens) {
        screen->navigationButtons[static_cast<std::size_t>(button)]->click();
        app.step();
        EXPECT_EQ(app.shownPanel(), panel) << "button " << button;
    }
    screen->navigationButtons[2]->click();
    app.step(2);
    EXPECT_EQ(app.backend().requestsTo("/updateShop.php").size(), 1u);
    // The manager colours the buttons' own icons: each a glyph of its own in
    // the icon font.
    std::set<std::string> glyphs;
    for (std::size_t i = 0; i < 6; ++i) {
        platform::ui::Text* icon = app.manager()._navBTNS[i];
        ASSERT_NE(icon, nullptr) << i;
        // The icon must sit under the button of the same index. Were the two lists in different
        // orders, the manager would colour one button's icon for another's press.
        EXPECT_TRUE(icon->object()->isDescendantOf(*screen->navigationButtons[i]->object())) << i;
        EXPECT_EQ(icon->fontStyle(), platform::ui::FontStyle::Icon) << i;
        EXPECT_TRUE(icon->measureError().empty()) << i << ": " << icon->measureError();
        glyphs.insert(icon->text());
    }
    // The set drops duplicates, so two buttons sharing a glyph would leave fewer than six.
    EXPECT_EQ(glyphs.size(), 6u);
}

TEST_F(MainScreenLayoutTest, OnboardingPagesShowAndEachCanLeave)
{
    app.stop();
    // This takes away the seen mark that SetUp stored, so the next start counts as a first one.
    // The screen pointer from SetUp belongs to the run that was just stopped and must not be used
    // from here on.
    std::remove(app.preferencesPath().c_str());
    app.start();
    app.step(2);
    auto texts = app.app().scene().visibleTexts();
    bool welcome = std::any_of(texts.begin(), texts.end(),
                               [](const platform::ui::VisibleText& t) { return t.string == "Welcome to Brazzly"; });
    EXPECT_TRUE(welcome);

    // The copy's buttons keep the template's operation.
    platform::ui::SceneObject* onboarding = app.manager()._onboard.get();
    ASSERT_NE(onboarding, nullptr);
    auto* leave = onboarding->getComponentInChildren<platform::ui::Button>();
    ASSERT_NE(leave, nullptr);
    leave->click();
    app.step();
    // One frame after the click the handle must be empty: leaving removes the onboarding pages
    // rather than only hiding them.
    EXPECT_FALSE(app.manager()._onboard);
    EXPECT_EQ(app.shownPanel(), 12);
}

TEST_F(MainScreenLayoutTest, TheFirstMaskIsSwitchedOnWhenTheManagerIsMade)
{
    ASSERT_FALSE(app.manager()._turnMEOn.empty());
    EXPECT_TRUE(app.manager()._turnMEOn.front()->isEnabled());
    ASSERT_NE(screen->alertsHost, nullptr);
    // The alerts' host draws above everything else on the canvas.
    EXPECT_GT(screen->alertsHost->siblingIndex(), app.manager()._dvPanels[0]->_rect->parent()->siblingIndex());
}

TEST(StartScreen, HandsOverToTheMainScreen)
{
    AppHarness app;
    app.markOnboardingSeen();
    BrazzlyAppOptions options;
    options.settings = app.settings();
    // The app keeps using the harness's backend through this pointer. The harness is declared
    // first and so destroyed last, which keeps the backend alive for as long as the app.
    options.transport = &app.backend();
    options.firstScreen = BrazzlyApp::startScreen;
    auto made = BrazzlyApp::create(std::move(options));
    ASSERT_TRUE(made.ok()) << made.errorText();
    BrazzlyApp& running = **made;
    // The start screen stays for its wait time, then hands over.
    const int frames = static_cast<int>(StartScreenLayout::waitTime / AppHarness::frameTime) + 5;
    // The cast drops any part of a frame, and the five spare frames cover that and the hand-over
    // itself. The loop ends as soon as the main screen's objects exist, so a hand-over that never
    // comes fails below instead of hanging.
    for (int i = 0; i < frames && !running.mainScreenObjects(); ++i)
        running.frame(AppHarness::frameTime);
    ASSERT_NE(running.mainScreenObjects(), nullptr);
    EXPECT_EQ(running.runtime().currentScreen(), BrazzlyApp::mainScreen);
    EXPECT_EQ(running.scene().find("StartCanvas"), nullptr);
}

} // namespace
} // namespace brazzly
