#pragma once
// The window mode's loop: SDL events become the phone's input (the mouse is
// a finger: a click taps, a drag scrolls, the wheel scrolls; typed text goes
// to the focused input; Escape is the back key; window focus is the app's
// focus), then one frame runs and is drawn, paced to the device's target
// frame rate. Open dialogs and sheets take clicks and Escape first.

#include <SDL2/SDL.h>

namespace platform::render {
class SceneRenderer;
class WindowTarget;
}

namespace brazzly::shell {

class ShellScreen;

class WindowDriver {
public:
    // Positions are turned from SDL's (y down) into the scene's (y up) for a
    // screen of this height.
    WindowDriver(ShellScreen& screen, int screenHeight);

    // Runs until the window is closed (or Ctrl+Q). Installs a render pass
    // that draws into the window and shows it.
    void run(platform::render::WindowTarget& window, platform::render::SceneRenderer& renderer);

    // One SDL event into the app. Public so tests can feed events by hand.
    void handle(const SDL_Event& event);
    bool quitRequested() const { return m_quit; }

private:
    void mouseDown(float x, float y);
    void mouseUp(float x, float y);
    void key(const SDL_KeyboardEvent& event, bool down);

    ShellScreen& m_screen;
    int m_screenHeight;
    bool m_quit = false;
    bool m_buttonDown = false;
    bool m_pressOnLayer = false;
    bool m_escapeOnLayer = false;
    float m_mouseX = 0;
    float m_mouseY = 0;
};

} // namespace brazzly::shell
