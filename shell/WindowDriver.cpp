/*
 * Feeds SDL events to the app running in a ShellScreen and drives its frames in a window. Each
 * turn of run drains the SDL queue through handle, which queues the converted input on the
 * runtime, and then runs one frame. Positions are flipped to y up before they are stored or passed
 * on. While a layer is open on the screen, new presses go to it instead of the app, and a flag set
 * at the press sends the matching release to the same receiver.
 */
#include "shell/WindowDriver.h"

#include "platform/render/SceneRenderer.h"
#include "platform/render/WindowTarget.h"
#include "platform/runtime/InputEvent.h"
#include "platform/runtime/Runtime.h"
#include "shell/ShellScreen.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace brazzly::shell {

namespace {

using platform::InputEvent;
using platform::Key;

// Printable keys give nullopt, since their characters arrive separately as SDL_TEXTINPUT.
std::optional<Key> keyOf(SDL_Keycode code)
{
    switch (code) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        return Key::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return Key::Return;
    case SDLK_BACKSPACE:
        return Key::Backspace;
    case SDLK_DELETE:
        return Key::Delete;
    case SDLK_TAB:
        return Key::Tab;
    case SDLK_LEFT:
        return Key::Left;
    case SDLK_RIGHT:
        return Key::Right;
    case SDLK_UP:
        return Key::Up;
    case SDLK_DOWN:
        return Key::Down;
    case SDLK_HOME:
        return Key::Home;
    case SDLK_END:
        return Key::End;
    case SDLK_PAGEUP:
        return Key::PageUp;
    case SDLK_PAGEDOWN:
        return Key::PageDown;
    default:
        return std::nullopt;
    }
}

} // namespace

WindowDriver::WindowDriver(ShellScreen& screen, int screenHeight) : m_screen(screen), m_screenHeight(screenHeight) {}

void WindowDriver::handle(const SDL_Event& event)
{
    platform::Runtime& runtime = *m_screen.app().runtime;
    // With a screen height of 800, SDL's y of 100 becomes 700.
    auto flipY = [this](int y) { return static_cast<float>(m_screenHeight - y); };
    switch (event.type) {
    case SDL_QUIT:
        m_quit = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT)
            mouseDown(static_cast<float>(event.button.x), flipY(event.button.y));
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT)
            mouseUp(static_cast<float>(event.button.x), flipY(event.button.y));
        break;
    case SDL_MOUSEMOTION:
        // Stored for every motion, pressed or not, because wheel events are queued at the last
        // known position.
        m_mouseX = static_cast<float>(event.motion.x);
        m_mouseY = flipY(event.motion.y);
        // The vertical step is negated to match the flipped axis: a move of 5 down the window
        // comes as yrel 5 and is queued as -5.
        if (m_buttonDown && !m_pressOnLayer && (event.motion.state & SDL_BUTTON_LMASK))
            runtime.queueInput(InputEvent::pointerDrag(m_mouseX, m_mouseY, event.motion.xrel, -event.motion.yrel));
        break;
    case SDL_MOUSEWHEEL:
        if (!m_screen.hasOpenLayer()) {
            // SDL reports reversed amounts for a flipped wheel; the sign turns them back.
            float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            runtime.queueInput(InputEvent::wheel(m_mouseX, m_mouseY, sign * event.wheel.preciseX,
                                                 sign * event.wheel.preciseY));
        }
        break;
    case SDL_TEXTINPUT:
        if (!m_screen.hasOpenLayer())
            runtime.queueInput(InputEvent::typed(event.text.text));
        break;
    case SDL_KEYDOWN:
        key(event.key, true);
        break;
    case SDL_KEYUP:
        key(event.key, false);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            runtime.queueFocusChange(true);
        else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            runtime.queueFocusChange(false);
        break;
    default:
        break;
    }
}

void WindowDriver::mouseDown(float x, float y)
{
    m_buttonDown = true;
    m_mouseX = x;
    m_mouseY = y;
    // Decided once per press: mouseUp goes by this flag and not by what is open at the release, so
    // a layer opened by the press does not receive its release as a tap.
    m_pressOnLayer = m_screen.hasOpenLayer();
    if (!m_pressOnLayer)
        m_screen.app().runtime->queueInput(InputEvent::pointerDown(x, y));
}

void WindowDriver::mouseUp(float x, float y)
{
    // A release whose press was not seen here has nothing to end.
    if (!m_buttonDown)
        return;
    m_buttonDown = false;
    if (m_pressOnLayer) {
        m_pressOnLayer = false;
        m_screen.tapLayer({x, y});
        return;
    }
    m_screen.app().runtime->queueInput(InputEvent::pointerUp(x, y));
}

void WindowDriver::key(const SDL_KeyboardEvent& event, bool down)
{
    if (down && event.keysym.sym == SDLK_q && (event.keysym.mod & KMOD_CTRL)) {
        m_quit = true;
        return;
    }
    auto mapped = keyOf(event.keysym.sym);
    if (!mapped)
        return;
    platform::Runtime& runtime = *m_screen.app().runtime;
    if (*mapped == Key::Escape) {
        // The back key closes an open browser or sheet before the app sees it.
        if (down && !event.repeat && m_screen.backOnLayer()) {
            // Remembered so that the key-up belonging to this press is kept from the app as well.
            m_escapeOnLayer = true;
            return;
        }
        if (!down && m_escapeOnLayer) {
            m_escapeOnLayer = false;
            return;
        }
    } else if (m_screen.hasOpenLayer()) {
        return;
    }
    runtime.queueInput(down ? InputEvent::keyDown(*mapped) : InputEvent::keyUp(*mapped));
}

void WindowDriver::run(platform::render::WindowTarget& window, platform::render::SceneRenderer& renderer)
{
    platform::Runtime& runtime = *m_screen.app().runtime;
    runtime.setRenderPass([&] {
        m_screen.draw(renderer);
        window.present();
    });
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    while (!m_quit) {
        auto frameStart = Clock::now();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_WINDOWEVENT && event.window.windowID != window.windowId())
                continue;
            handle(event);
        }
        // Leaves before another frame is run for an app that is closing.
        if (m_quit)
            break;
        // A stall (a dragged window, a debugger) counts as one long frame, not many.
        double dt = std::clamp(std::chrono::duration<double>(frameStart - last).count(), 0.001, 0.25);
        // The clamp turns a gap of 2 seconds into 0.25, and the almost empty gap of the first turn
        // into 0.001.
        last = frameStart;
        runtime.frame(dt);

        // Read anew each turn, so a changed target rate takes effect at once; the lower bound of 1
        // rules out a division by zero. At 60 a frame lasts about 16.7 ms counted from frameStart,
        // so 10 ms of work leaves 6.7 ms of sleep, and an overrun leaves none.
        int fps = std::max(1, runtime.device().targetFrameRate());
        std::this_thread::sleep_until(frameStart + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(1.0 / fps)));
    }
    // The pass holds window and renderer by reference, so it must not outlast this call.
    runtime.setRenderPass({});
}

} // namespace brazzly::shell
