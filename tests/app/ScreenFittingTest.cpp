/*
 * Starts the whole app in a harness, advances it frame by frame and checks what ends up on the
 * screen: canvas scaling, cell and panel sizes, the start covers, the Android bar theme, a turning
 * icon and a text field inside a scrolling page. Tests that depend on screen size or system level
 * loop over a table and build a fresh app for each row. The others share a fixture whose app is
 * already running, and the notes field's fixture builds its page on top of that one. Timed
 * behaviour is checked by counting frames, or by passing a frame length directly, so no test waits
 * on a real clock.
 */
#include "tests/support/app/AppHarness.h"

#include "app/BZY_Splash.h"
#include "app/SafeArea.h"
#include "app/SetupAndroid.h"
#include "app/clickInputField.h"
#include "app/dinevoManager.h"
#include "app/dinevoPanel.h"
#include "app/sync.h"
#include "config/layout/StartScreenLayout.h"
#include "platform/android/AndroidProfile.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/Scene.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/VerticalStack.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

// The ratio is the longer side over the shorter. The rows fix the limits only to a range: tablet
// ends somewhere between 1.33 and 1.6, and matching by width instead of height begins somewhere
// between 1.78 and 2.22.
TEST(ScreenFitting, TheScreenRatioDecidesPhoneOrTabletAndTheCanvasMatch)
{
    struct Case {
        int width;
        int height;
        bool tablet;
        float match; // 0 width, 1 height
    };
    const Case cases[] = {
        {1080, 2400, false, 0}, // 2.22
        {1080, 1920, false, 1}, // 1.78
        {1536, 2048, true, 1},  // 1.33
        {1600, 2560, false, 1}, // 1.6
        {2400, 1080, false, 0}, // a phone held sideways: the longer side counts
    };
    for (const Case& c : cases) {
        AppHarness app;
        app.markOnboardingSeen();
        // The size has to be set before start, which is why each row needs an app of its own.
        app.settings().screenWidth = c.width;
        app.settings().screenHeight = c.height;
        app.start();
        const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
        SafeArea& area = *SafeArea::instance;
        EXPECT_EQ(area.isIPad, c.tablet) << what;
        EXPECT_FLOAT_EQ(area._cs->matchWidthOrHeight(), c.match) << what;
        platform::Device& device = app.app().runtime().device();
        if (c.tablet) {
            EXPECT_EQ(device.allowedOrientations(), platform::AllowedOrientations::all()) << what;
        } else {
            // The sideways row (2400 x 1080) comes through here too: a phone has to report
            // portrait even when its screen was given as wider than high.
            EXPECT_EQ(device.allowedOrientations(), platform::AllowedOrientations::portraitOnly()) << what;
            EXPECT_EQ(device.orientation(), platform::Orientation::Portrait) << what;
        }
    }
}

TEST(ScreenFitting, ACellIsHalfTheContentAreaLessMarginsAndFourFifthsAsHigh)
{
    struct Case {
        int width;
        int height;
        int cellWidth;
        int cellHeight;
    };
    // Matched by height, 2048 pixels stand for 2400 units, so 1536 pixels are 1536 * 2400 / 2048 =
    // 1800 units.
    const Case cases[] = {
        {1080, 2400, 516, 412}, // 1080 units wide
        {1536, 2048, 876, 700}, // height matched: 1800 units wide
    };
    for (const Case& c : cases) {
        AppHarness app;
        app.markOnboardingSeen();
        app.settings().screenWidth = c.width;
        app.settings().screenHeight = c.height;
        app.start();
        EXPECT_EQ(SafeArea::instance->_cellWidth, c.cellWidth) << c.width;
        EXPECT_EQ(SafeArea::instance->_cellHeight, c.cellHeight) << c.width;
        // Zero offsets put the panel's edges exactly on its anchors, with no inset left over.
        EXPECT_EQ(SafeArea::instance->Panel->offsetMin(), (platform::ui::Vec2{0, 0}));
        EXPECT_EQ(SafeArea::instance->Panel->offsetMax(), (platform::ui::Vec2{0, 0}));
    }
}

// Every panel, shown on its own, spans the whole screen width, and nothing of
// the hidden ones is read as on screen, on a phone, a tablet (whose canvas is
// 1800 units wide) and a tall tablet-sized phone (1500 units).
TEST(ScreenFitting, EachPanelShownFillsTheWidthAndHiddenPanelsShowNoText)
{
    struct Case {
        int width;
        int height;
    };
    const Case cases[] = {{1080, 2400}, {1536, 2048}, {1600, 2560}};
    for (const Case& c : cases) {
        AppHarness app;
        app.markOnboardingSeen();
        app.settings().screenWidth = c.width;
        app.settings().screenHeight = c.height;
        app.start();
        app.step(2);
        const std::vector<dinevoPanel*>& panels = app.manager()._dvPanels;
        // A panel's place in the list serves as its id here, both for choosing the one to show and
        // for naming a hidden one in a failure.
        for (int shown = 0; shown < static_cast<int>(panels.size()); ++shown) {
            const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height) + ", panel " +
                                     std::to_string(shown);
            // All panels are put away first, so neither the one the app opened with nor the one
            // from the previous round can count as shown.
            for (dinevoPanel* panel : panels)
                panel->setPosition(false);
            panels[static_cast<std::size_t>(shown)]->setPosition(true);
            app.step();

            // The home panel's own rectangle is a narrow strip; what it
            // draws starts with its ground.
            platform::ui::SceneObject* face = panels[static_cast<std::size_t>(shown)]->_rect;
            if (platform::ui::SceneObject* ground = face->findChild("Ground"))
                face = ground;
            platform::ui::Rect rect = face->screenRect();
            // The rectangle is in screen pixels, with half a pixel allowed for rounding. Reaching
            // past either edge is accepted; only a gap fails.
            EXPECT_LE(rect.x, 0.5f) << what;
            EXPECT_GE(rect.x + rect.width, c.width - 0.5f) << what;

            // Text that belongs to no panel is ignored. A text fails only when it sits under the
            // rectangle of a panel other than the one shown.
            for (const platform::ui::VisibleText& text : app.app().scene().visibleTexts()) {
                for (int id = 0; id < static_cast<int>(panels.size()); ++id) {
                    if (id != shown && text.object->isDescendantOf(*panels[static_cast<std::size_t>(id)]->_rect))
                        ADD_FAILURE() << what << ": \"" << text.string << "\" of hidden panel " << id;
                }
            }
        }
    }
}

// An app on the harness's own screen size, past onboarding and two frames into its main screen,
// for tests that add their own objects or switch screens.
class Fitting : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.markOnboardingSeen();
        app.start();
        app.step(2);
    }

    platform::ui::Scene& scene() { return app.app().scene(); }
    platform::Runtime& runtime() { return app.app().runtime(); }

    AppHarness app;
};

TEST_F(Fitting, ASplashCoverFadesInQuarterSecondFramesThenGoes)
{
    platform::ui::SceneObject& cover = scene().createRoot("Cover");
    auto& group = cover.addComponent<platform::ui::FadingGroup>();
    // The cover destroys itself during the test, so its life is followed through this reference
    // and not through the plain one above.
    platform::ui::ObjectRef alive(cover);
    auto& splash = cover.addComponent<BZY_Splash>();
    splash._waitTime = 0;
    splash._fadeTime = 1;
    splash._cg = &group;
    // Its start step asks for LoadMain, which starts the fade that frame.
    std::vector<float> seen;
    // With a fade of one second, each quarter-second frame takes 0.25 off the alpha. These values
    // are exact in binary, so the list can be compared for equality. The fifth frame still finds
    // the cover there at zero; the sixth, below, removes it.
    for (int frame = 0; frame < 5; ++frame) {
        app.app().frame(0.25);
        seen.push_back(group.alpha());
    }
    EXPECT_EQ(seen, (std::vector<float>{0.75f, 0.5f, 0.25f, 0, 0}));
    EXPECT_TRUE(alive);
    app.app().frame(0.25);
    EXPECT_FALSE(alive && !alive->isDestroyed());
}

TEST_F(Fitting, TheStartCoverOfTheMainScreenGoesAfterItsWaitAndFade)
{
    // The fixture has already started the app without asking for a cover, so it is stopped and
    // started again with the setting in place.
    app.stop();
    app.settings().startCover = true;
    app.start();
    platform::ui::ObjectRef cover(scene().find("Canvas/StartCover"));
    ASSERT_TRUE(cover);
    // Two frames short of the wait, the cover must still be fully opaque.
    app.step(static_cast<int>(StartScreenLayout::waitTime / AppHarness::frameTime) - 2);
    EXPECT_FLOAT_EQ(cover->getComponent<platform::ui::FadingGroup>()->alpha(), 1);
    // Makes up the two frames held back above and leaves four to spare after the fade for the
    // cover to be removed.
    app.step(static_cast<int>(StartScreenLayout::fadeTime / AppHarness::frameTime) + 6);
    EXPECT_TRUE(!cover || cover->isDestroyed());
    EXPECT_EQ(runtime().currentScreen(), BrazzlyApp::mainScreen);
}

TEST_F(Fitting, TheStartScreenOfItsOwnHandsOverAfterItsWait)
{
    runtime().loadScreen(BrazzlyApp::startScreen);
    app.step();
    ASSERT_NE(scene().find("StartCanvas"), nullptr);
    EXPECT_EQ(app.app().mainScreenObjects(), nullptr);
    // With the step above this comes to one frame less than the wait, so the start screen must
    // still be current. The four steps that follow carry it just past the wait.
    app.step(static_cast<int>(StartScreenLayout::waitTime / AppHarness::frameTime) - 2);
    EXPECT_EQ(runtime().currentScreen(), BrazzlyApp::startScreen);
    app.step(4);
    EXPECT_EQ(runtime().currentScreen(), BrazzlyApp::mainScreen);
    EXPECT_EQ(scene().find("StartCanvas"), nullptr);
    EXPECT_NE(dinevoManager::instance, nullptr);
}

TEST(AndroidSetup, LeavesFullScreenAndColoursTheBarsFromLevel22)
{
    struct Case {
        int level;
        bool colours;
    };
    // Levels 21 and 22 lie on either side of the change. The window flags are expected at every
    // level, the bar colours and the task entry only from 22.
    for (Case c : {Case{21, false}, Case{22, true}, Case{33, true}}) {
        AppHarness app;
        app.settings().packageIdentifier = "com.example.brazzly";
        app.markOnboardingSeen();
        app.start();
        // The theme is posted by the start step and runs in the next frame.
        app.app().android().setSdkLevel(c.level);
        app.step();
        platform::AndroidProfile& android = app.app().android();
        std::uint32_t flags = android.windowFlags();
        EXPECT_EQ(flags & platform::windowFlags::fullScreen, 0u) << c.level;
        EXPECT_NE(flags & platform::windowFlags::forceNotFullScreen, 0u) << c.level;
        EXPECT_NE(flags & platform::windowFlags::drawsSystemBarBackgrounds, 0u) << c.level;
        EXPECT_FALSE(app.app().runtime().device().isFullScreen());
        // Both bars must be left without a colour at level 21, not merely set to a default one.
        EXPECT_EQ(android.statusBarColour().has_value(), c.colours) << c.level;
        EXPECT_EQ(android.navigationBarColour().has_value(), c.colours) << c.level;
        if (c.colours) {
            EXPECT_EQ(static_cast<std::uint32_t>(*android.statusBarColour()), 0xFF000000u);
            ASSERT_TRUE(android.taskDescription().has_value());
            EXPECT_EQ(android.taskDescription()->label, "Brazzly");
            // The entry carries the launcher icon the package manager keeps.
            EXPECT_EQ(android.packageName(), "com.example.brazzly");
            auto installed = android.applicationIcon("com.example.brazzly");
            ASSERT_TRUE(installed.has_value());
            EXPECT_FALSE(installed->empty());
            EXPECT_EQ(android.taskDescription()->icon, *installed);
            EXPECT_EQ(static_cast<std::uint32_t>(android.taskDescription()->primaryColour), 0xFF000000u);
        } else {
            EXPECT_FALSE(android.taskDescription().has_value());
        }
    }
}

// Alpha is the top byte, then red, green and blue. Half alpha is 127.5 of 255 and must round up to
// 0x80, where cutting it off would give 0x7F.
TEST(AndroidSetup, ColoursPackAsSignedArgb)
{
    struct Case {
        platform::ui::Color colour;
        std::uint32_t argb;
    };
    const Case cases[] = {
        {platform::ui::Color::black(), 0xFF000000u},
        {platform::ui::Color::white(), 0xFFFFFFFFu},
        {{1, 0, 0, 1}, 0xFFFF0000u},
        {{0, 0, 1, 0.5f}, 0x800000FFu},
        {platform::ui::Color::clear(), 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<std::uint32_t>(SetupAndroid::ToARGB(c.colour)), c.argb);
    // Opaque white has all 32 bits set, which reads as -1 in a signed integer. The table compares
    // as unsigned only to keep its values readable.
    EXPECT_EQ(SetupAndroid::ToARGB(platform::ui::Color::white()), -1);
}

TEST_F(Fitting, ABusyIconTurnsClockwiseAt125DegreesASecond)
{
    platform::ui::SceneObject& icon = scene().createRoot("Icon");
    icon.addComponent<sync>();
    app.step(); // its start step
    float before = icon.rotation();
    for (int i = 0; i < 4; ++i)
        app.app().frame(0.25);
    // Four quarter-second frames make one second, and clockwise is negative. The start step ran
    // before the first reading, so only turning is measured.
    EXPECT_NEAR(icon.rotation() - before, -125.0f, 0.01f);
}

// A notes field inside a scrolling page.
class NotesField : public Fitting {
protected:
    // Builds a page of three 1200-unit fillers with the 600-unit notes field last, so the field
    // begins at least 3600 units down and the page has to scroll to reach it.
    void SetUp() override
    {
        Fitting::SetUp();
        platform::ui::SceneObject& canvas = scene().createRoot("NotesCanvas");
        platform::ui::SceneObject& view = canvas.createChild("View");
        view.stretchToParent();
        view.addComponent<platform::ui::ClipMask>();
        content = &view.createChild("Content");
        // Anchored to the view's top edge with its pivot there too, so the content grows downwards
        // as the fitter sets its height from the stacked children.
        content->setAnchors({0, 1}, {1, 1});
        content->setPivot({0.5f, 1});
        auto& stack = content->addComponent<platform::ui::VerticalStack>();
        stack.setControlChildWidth(true);
        stack.setControlChildHeight(true);
        content->addComponent<platform::ui::ContentSizeFitter>().setVerticalFit(platform::ui::FitMode::PreferredSize);
        scroll = &view.addComponent<platform::ui::ScrollView>();
        scroll->setContent(content);
        for (int i = 0; i < 3; ++i) {
            platform::ui::SceneObject& filler = content->createChild("Filler");
            filler.addComponent<platform::ui::LayoutElement>().setPreferredHeight(1200);
        }
        field = &content->createChild("Notes");
        field->addComponent<platform::ui::LayoutElement>().setPreferredHeight(600);
        field->addComponent<platform::ui::PictureView>();
        input = &field->addComponent<platform::ui::TextInput>();
        click = &field->addComponent<clickInputField>();
        // Bring the field on screen.
        scene().layout();
        // Zero is the bottom of the page, where the field is. The layout pass comes first so that
        // the content already has its full height when the position is applied.
        scroll->setVerticalNormalizedPosition(0);
        app.step();
    }

    // In screen pixels, as pointer events are. It has to be read again after each scroll, since
    // the field moves with the page.
    platform::ui::Vec2 middleOfField() const
    {
        platform::ui::Rect rect = field->screenRect();
        return {rect.x + rect.width / 2, rect.y + rect.height / 2};
    }

    platform::ui::SceneObject* content = nullptr;
    platform::ui::ScrollView* scroll = nullptr;
    platform::ui::SceneObject* field = nullptr;
    platform::ui::TextInput* input = nullptr;
    clickInputField* click = nullptr;
};

TEST_F(NotesField, RestsNotInteractableATapOpensItADragScrollsThePage)
{
    // Nothing in the set-up turned the input off or handed over the scroll view and the input; the
    // click component did both by itself.
    EXPECT_FALSE(input->interactableFlag());
    EXPECT_EQ(click->_scrollrect, scroll);
    EXPECT_EQ(click->_self, input);

    // A drag that starts on the field moves the page and opens nothing.
    platform::ui::Vec2 at = middleOfField();
    float before = content->anchoredPosition().y;
    runtime().queueInput(platform::InputEvent::pointerDown(at.x, at.y));
    app.step();
    // One move per frame, 40 pixels each, so the five add up to the 200 at which the pointer is
    // then released.
    for (int i = 1; i <= 5; ++i) {
        runtime().queueInput(platform::InputEvent::pointerDrag(at.x, at.y - 40 * i, 0, -40));
        app.step();
    }
    runtime().queueInput(platform::InputEvent::pointerUp(at.x, at.y - 200));
    app.step();
    // Only that the page moved is checked, not how far or which way.
    EXPECT_NE(content->anchoredPosition().y, before);
    EXPECT_FALSE(input->interactableFlag());
    EXPECT_FALSE(input->isFocused());
    EXPECT_FALSE(click->dragging);

    // A tap without movement opens it for editing.
    scroll->setVerticalNormalizedPosition(0);
    app.step();
    at = middleOfField();
    // Press and release are queued for the same frame with no drag between them, which is what
    // makes this a tap.
    runtime().queueInput(platform::InputEvent::pointerDown(at.x, at.y));
    runtime().queueInput(platform::InputEvent::pointerUp(at.x, at.y));
    app.step();
    EXPECT_TRUE(input->interactableFlag());
    EXPECT_TRUE(input->isFocused());
    EXPECT_EQ(input->caretPosition(), 0);

    // Its end of editing turns it back half a second later.
    click->turnOffInteractable();
    // 0.4 seconds in, the field is still open; 0.2 later, at 0.6, it is closed. The two checks
    // bracket the half second without depending on the exact frame.
    app.step(static_cast<int>(0.4 / AppHarness::frameTime));
    EXPECT_TRUE(input->interactableFlag());
    app.step(static_cast<int>(0.2 / AppHarness::frameTime));
    EXPECT_FALSE(input->interactableFlag());
}

} // namespace
} // namespace brazzly
