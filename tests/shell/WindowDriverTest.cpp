#include "TourAppFixture.h"

#include "shell/WindowDriver.h"

namespace brazzly::shell::testing {
namespace {

// SDL events fed by hand, as the window would deliver them; positions are
// SDL's, with y pointing down from the window's top.
class WindowDriverTest : public TourAppFixture {
protected:
    WindowDriverTest() : driver(*screen, height) { runtime.frame(1.0 / 60); }

    void mouse(Uint32 type, int x, int sdlY)
    {
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = sdlY;
        driver.handle(event);
        runtime.frame(1.0 / 60);
    }
    void click(int x, int sdlY)
    {
        mouse(SDL_MOUSEBUTTONDOWN, x, sdlY);
        mouse(SDL_MOUSEBUTTONUP, x, sdlY);
    }
    void key(SDL_Keycode code, Uint16 mod = KMOD_NONE)
    {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event event{};
            event.type = type;
            event.key.keysym.sym = code;
            event.key.keysym.mod = mod;
            driver.handle(event);
            runtime.frame(1.0 / 60);
        }
    }
    void windowEvent(Uint8 what)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        driver.handle(event);
        runtime.frame(1.0 / 60);
    }

    // The Open button spans y 1100 to 1180 in the scene: SDL rows 20 to 100.
    static constexpr int openX = 100;
    static constexpr int openSdlY = height - 1140;

    WindowDriver driver;
};

TEST_F(WindowDriverTest, AClickTapsWhatIsUnderItWithYFlipped)
{
    click(openX, openSdlY);
    EXPECT_EQ(opened, 1);
    // The same x at the mirrored height is the list, not the button.
    ASSERT_TRUE(dialogs.answer("OK").ok());
    runtime.frame(1.0 / 60);
    click(openX, 1140);
    EXPECT_EQ(opened, 1);
}

TEST_F(WindowDriverTest, AnOpenDialogTakesTheClicks)
{
    click(openX, openSdlY);
    ASSERT_TRUE(dialogs.hasPending());
    // A click beside the dialog's card is swallowed: nothing underneath runs.
    click(openX, openSdlY);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(dialogs.hasPending());

    // A click on the dialog's button answers it.
    const auto& layers = screen->layers();
    ASSERT_EQ(layers.size(), 1u);
    const auto* ok = layers.back().buttonWithText("OK");
    ASSERT_NE(ok, nullptr);
    Vec2 centre = ok->rect.center();
    click(static_cast<int>(centre.x), height - static_cast<int>(centre.y));
    runtime.frame(1.0 / 60);
    EXPECT_FALSE(dialogs.hasPending());
    EXPECT_EQ(dialogClosed, 1);
}

TEST_F(WindowDriverTest, EscapeIsTheBackKeyUnlessTheBrowserIsOpen)
{
    key(SDLK_ESCAPE);
    EXPECT_EQ(recorder->backPresses, 1);

    system.openBrowser("https://example.test/", {"Brazzly", "Close", "#2d2d2d", "#FFFFFF", {}});
    key(SDLK_ESCAPE);
    EXPECT_FALSE(system.isBrowserOpen());
    EXPECT_EQ(recorder->backPresses, 1);
}

TEST_F(WindowDriverTest, TypedTextGoesToTheFocusedField)
{
    click(100, height - 840);
    ASSERT_TRUE(input->isFocused());
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", "ribs");
    driver.handle(event);
    runtime.frame(1.0 / 60);
    key(SDLK_BACKSPACE);
    EXPECT_EQ(input->text(), "rib");
}

TEST_F(WindowDriverTest, DraggingScrollsTheList)
{
    scene.layout();
    ASSERT_FALSE(TourRunner::findText(screen->visibleTexts(), "Row 10", false));
    mouse(SDL_MOUSEBUTTONDOWN, 100, height - 200);
    for (int i = 1; i <= 10; ++i) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.state = SDL_BUTTON_LMASK;
        motion.motion.x = 100;
        motion.motion.y = height - 200 - 50 * i;
        motion.motion.yrel = -50;
        driver.handle(motion);
        runtime.frame(1.0 / 60);
    }
    mouse(SDL_MOUSEBUTTONUP, 100, height - 700);
    // 500 pixels up: rows 6 to 11 show.
    EXPECT_TRUE(TourRunner::findText(screen->visibleTexts(), "Row 10", false));
    EXPECT_FALSE(TourRunner::findText(screen->visibleTexts(), "Row 2", false));
}

TEST_F(WindowDriverTest, TheWheelScrollsWhatIsUnderThePointer)
{
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 100;
    motion.motion.y = height - 400;
    driver.handle(motion);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -5; // towards the user: further down the list
    wheel.wheel.preciseY = -5;
    driver.handle(wheel);
    runtime.frame(1.0 / 60);
    // Five notches of 40: rows 3 to 8 show, row 1 has gone up and out.
    EXPECT_FALSE(TourRunner::findText(screen->visibleTexts(), "Row 1", false));
    EXPECT_TRUE(TourRunner::findText(screen->visibleTexts(), "Row 8", false));
}

TEST_F(WindowDriverTest, WindowFocusIsTheAppsFocusAndCtrlQQuits)
{
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(recorder->focusChanges, (std::vector<bool>{false, true}));

    EXPECT_FALSE(driver.quitRequested());
    key(SDLK_q, KMOD_LCTRL);
    EXPECT_TRUE(driver.quitRequested());
}

} // namespace
} // namespace brazzly::shell::testing
