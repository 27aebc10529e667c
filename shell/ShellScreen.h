#pragma once
// The screen as the user sees it: the scene with the modal layers over it
// (the front dialog, the in-app browser, the share and mail sheets). Draws
// both into a renderer, answers which texts are visible, and takes taps and
// the back key first when a layer is open, as the phone's own windows would.
// Main thread only.

#include "platform/base/Result.h"
#include "platform/render/OverlayView.h"
#include "platform/render/SystemSheets.h"
#include "platform/ui/Vec2.h"
#include "shell/AppView.h"
#include "shell/ScreenText.h"

#include <string>
#include <vector>

namespace platform::render {
class SceneRenderer;
}

namespace brazzly::shell {

class ShellScreen {
public:
    explicit ShellScreen(AppView app);

    const AppView& app() const { return m_app; }

    // Brings the layers up to date with the services; the other calls do
    // it themselves.
    void refresh();
    const std::vector<platform::render::OverlayView>& layers();
    bool hasOpenLayer();

    // Draws the scene as the last layout pass left it, with the layers
    // over it, into a target of the scene's screen size.
    void draw(platform::render::SceneRenderer& renderer);

    // Every text on screen: the scene's, then the layers' (bottom to top).
    // While a layer is open only its texts are on the front layer.
    std::vector<ScreenText> visibleTexts();

    // A tap at a screen point while a layer is open: presses the layer's
    // button there, or is swallowed. False when no layer is open, so the
    // tap belongs to the scene.
    bool tapLayer(platform::ui::Vec2 point);
    // The back key while a layer is open: closes the browser or the front
    // sheet; a dialog waits for an answer. False when no layer is open.
    bool backOnLayer();

private:
    platform::Status press(const platform::render::OverlayButton& button);

    AppView m_app;
    platform::render::SystemSheets m_sheets;
    std::vector<platform::render::OverlayView> m_layers;
};

} // namespace brazzly::shell
