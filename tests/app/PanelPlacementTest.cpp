/*
 * Drives the running app through its manager and panels and checks where panels sit, which
 * navigation button is coloured and what a panel change resets or releases. The fixture starts the
 * app past onboarding and runs one frame, so the tests begin with a laid-out scene. Some tests
 * call setPosition on a panel directly, which bypasses the manager's history, while others
 * navigate through the manager and so exercise _activePanelList too. Scroll restoring runs as a
 * sequence, so its result is checked after a further frame.
 */
#include "tests/support/app/AppHarness.h"

#include "api/dvDatabseManager.h"
#include "app/dinevoManager.h"
#include "app/dinevoPanel.h"
#include "browse/CellLayoutPool.h"
#include "browse/dvPanelRecipeDetails.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

using platform::ui::Color;
using platform::ui::Vec2;

class PanelPlacement : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.markOnboardingSeen();
        app.start();
        app.step();
    }

    // Which navigation buttons carry the selection colour.
    std::vector<int> colouredButtons()
    {
        // A button must carry either the selection colour or plain white. Another colour fails the
        // test on the spot and is left out of the list, so the returned indices hold selected
        // buttons only.
        std::vector<int> coloured;
        const auto& buttons = app.manager()._navBTNS;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            Color colour = buttons[i]->color();
            if (colour == app.manager()._navBTNCLR)
                coloured.push_back(static_cast<int>(i));
            else
                EXPECT_EQ(colour, Color::white()) << "button " << i;
        }
        return coloured;
    }

    AppHarness app;
};

TEST_F(PanelPlacement, ShowingTakesTheAnchorsFullWidthAndHidingRestoresTheLaidOutOffsets)
{
    dinevoPanel& panel = app.panel(3);
    platform::ui::SceneObject& object = *panel._rect;
    // Copies taken before the first show, because the object's own offsets change when the panel
    // is placed.
    Vec2 laidOutMin = panel._offsetMin;
    Vec2 laidOutMax = panel._offsetMax;
    // The layout puts hidden panels off screen to the right.
    EXPECT_GT(laidOutMin.x, 1000);

    panel.setPosition(true);
    EXPECT_TRUE(panel._active);
    // Only x goes to zero. The laid-out y is kept, so a panel that leaves room above or below
    // still does so when shown.
    EXPECT_EQ(object.offsetMin(), (Vec2{0, laidOutMin.y}));
    EXPECT_EQ(object.offsetMax(), (Vec2{0, laidOutMax.y}));

    panel.setPosition(false);
    EXPECT_FALSE(panel._active);
    EXPECT_EQ(object.offsetMin(), laidOutMin);
    EXPECT_EQ(object.offsetMax(), laidOutMax);
}

TEST_F(PanelPlacement, TheHomePanelHidesAtMinusOneThousandWhateverItsLayout)
{
    // A home panel laid out somewhere else entirely.
    platform::ui::SceneObject& elsewhere = app.panel(3)._rect->parent()->createChild("AnotherHome");
    // Offsets far from -1000, so the values checked below can only come from the home rule and not
    // from the layout.
    elsewhere.setOffsetMin({120, 40});
    elsewhere.setOffsetMax({-60, -30});
    auto made = std::make_unique<dinevoPanel>();
    // Set before attach, because the recorded offsets are expected to be -1000 as soon as the
    // panel is attached, before setPosition has run.
    made->_isHome = true;
    dinevoPanel& other = *made;
    elsewhere.attach(std::move(made));
    EXPECT_EQ(other._offsetMin, (Vec2{-1000, 0}));
    EXPECT_EQ(other._offsetMax, (Vec2{-1000, 0}));
    other.setPosition(true);
    other.setPosition(false);
    EXPECT_EQ(elsewhere.offsetMin(), (Vec2{-1000, 0}));
    EXPECT_EQ(elsewhere.offsetMax(), (Vec2{-1000, 0}));
    elsewhere.destroy();

    dinevoPanel& home = app.panel(0);
    EXPECT_TRUE(home._isHome);
    app.manager().home();
    app.manager().addSignIn();
    EXPECT_EQ(home._rect->offsetMin(), (Vec2{-1000, 0}));
    EXPECT_EQ(home._rect->offsetMax(), (Vec2{-1000, 0}));
    // Hidden, it lies wholly off screen.
    app.step();
    // The right edge is x plus width. At zero or less, no part of the panel reaches the canvas.
    EXPECT_LE(home._rect->canvasRect().x + home._rect->canvasRect().width, 0);
}

TEST_F(PanelPlacement, ShowingAPanelColoursOnlyItsNavigationButton)
{
    struct Case {
        int panel;
        int button; // the panel's own button, -1 for none
        std::vector<int> coloured;
    };
    const Case cases[] = {
        {3, 1, {1}},
        {7, 4, {4}},
        {12, -1, {}},
        {2, 2, {2}},
    };
    for (const Case& c : cases) {
        dinevoPanel& panel = app.panel(c.panel);
        // Overwrites the panel's button before it is shown, so the expected colouring depends on
        // the table alone. With -1 no button may be coloured, not even the one from the previous
        // case.
        panel._setNavBTN = c.button;
        panel.setPosition(true);
        EXPECT_EQ(colouredButtons(), c.coloured) << "panel " << c.panel;
        panel.setPosition(false);
        EXPECT_TRUE(colouredButtons().empty()) << "hiding panel " << c.panel;
    }
}

TEST_F(PanelPlacement, AfterABackStepTheBarShowsTheButtonOfThePanelReturnedTo)
{
    app.manager().addFavs();
    app.manager().addToCook();
    // The favourites step lights button 1 and the cooking step button 4. Going back must light 1
    // again and also return 4 to white.
    EXPECT_EQ(colouredButtons(), std::vector<int>{4});
    app.manager().back();
    EXPECT_EQ(colouredButtons(), std::vector<int>{1});
}

TEST_F(PanelPlacement, ShowingResetsTheCountersAndCoversTheContent)
{
    dinevoPanel& panel = app.panel(4);
    // Values other than the reset ones are planted first, otherwise the checks would pass even if
    // showing the panel did nothing.
    app.manager().webRequestsSent = 4;
    CellLayoutPool::_numberCellLayouts = 6;
    app.client()._connectionerror = true;

    panel.setPosition(true);

    EXPECT_EQ(app.manager().webRequestsSent, 0);
    EXPECT_EQ(CellLayoutPool::_numberCellLayouts, 0);
    EXPECT_FALSE(app.client()._connectionerror);
    EXPECT_EQ(panel._hideBeforeScroll->alpha(), 0);
}

TEST_F(PanelPlacement, ScrollRestoreWaitsForTheEndOfTheFrame)
{
    dinevoPanel& panel = app.panel(4);
    app.manager().addPanel(4);
    // The restore reads its position from the last history entry. The 30 set sideways on the next
    // line must also be gone afterwards.
    app.manager()._activePanelList.back().scrollpos = 0;
    panel._scroll->setAnchoredPosition({30, 0});

    panel.startSequence(panel.SetPaneScrollPos());
    EXPECT_EQ(panel._hideBeforeScroll->alpha(), 0);
    app.step();

    EXPECT_EQ(panel._hideBeforeScroll->alpha(), 1);
    EXPECT_EQ(panel._scroll->anchoredPosition(), (Vec2{0, 0}));
}

TEST_F(PanelPlacement, ScrollRestoreWithAnEmptyHistoryStillUncoversThePanel)
{
    dinevoPanel& panel = app.panel(1);
    panel.setPosition(true);
    app.manager()._activePanelList.clear();
    // Content tall enough to stay scrolled down.
    auto& spacer = panel._scroll->createChild("Spacer").addComponent<platform::ui::LayoutElement>();
    spacer.setMinHeight(6000);
    spacer.setPreferredHeight(6000);
    panel._scroll->setAnchoredPosition({0, 250});
    app.step();
    // Confirms that the position survived a layout frame. Without this, an unchanged 250 at the
    // end would prove nothing about the restore.
    ASSERT_EQ(panel._scroll->anchoredPosition(), (Vec2{0, 250}));

    panel.startSequence(panel.SetPaneScrollPos());
    app.step();

    EXPECT_EQ(panel._scroll->anchoredPosition(), (Vec2{0, 250}));
    EXPECT_EQ(panel._hideBeforeScroll->alpha(), 1);
}

TEST_F(PanelPlacement, HidingTheRecipeDetailsLetsGoOfItsPicture)
{
    dinevoPanel& details = app.panel(6);
    auto& picture = *dvPanelRecipeDetails::instance->_rawImage;
    picture.setPicture(app.manager()._notAvailable);
    details.setPosition(true);

    details.setPosition(false);
    EXPECT_TRUE(picture.picture().isNull());

    // Showing it again shows no picture until the details load again.
    details.setPosition(true);
    EXPECT_TRUE(picture.picture().isNull());
}

TEST_F(PanelPlacement, EveryNavigationStepLeavesExactlyOnePanelShown)
{
    auto& manager = app.manager();
    // Includes opening panel 6 while it is already shown and then going back, where a panel could
    // easily be left shown twice or not at all.
    const std::function<void()> steps[] = {
        [&] { manager.addFavs(); },     [&] { manager.addToCook(); }, [&] { manager.back(); },
        [&] { manager.addAboutUs(); },  [&] { manager.home(); },      [&] { manager.addSignIn(); },
        [&] { manager.addPanel(6); },   [&] { manager.addPanel(6); }, [&] { manager.back(); },
        [&] { manager.ClearAvtivePanels(); },
    };
    for (const auto& step : steps) {
        step();
        // Must stop the test on failure, since front() on an empty list is undefined.
        ASSERT_EQ(app.activePanelIds().size(), 1u);
        EXPECT_EQ(app.activePanelIds().front(), app.shownPanel());
    }
}

TEST_F(PanelPlacement, PanelChangeReleasesPicturesNothingHolds)
{
    auto& registry = app.app().scene().pictures();
    {
        platform::Image image;
        image.width = 8;
        image.height = 8;
        image.rgba.assign(image.byteSize(), 255);
        auto picture = registry.add(std::move(image), "dropped");
    }
    // The only handle went out of scope with the block, yet the registry still counts the picture.
    // It goes at the panel change, not when the handle is dropped.
    std::size_t before = registry.count();
    app.manager().addFavs();
    EXPECT_EQ(registry.count(), before - 1);
}

} // namespace
} // namespace brazzly
