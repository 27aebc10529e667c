/*
 * Joins the app's scene and the modal layers above it into one screen that can be drawn, read and
 * tapped. The layers are a snapshot: refresh rebuilds them from the dialogs, the system services
 * and the sheets, and the other public calls refresh before they look at them. A tap or back key
 * goes to the last layer in the list, which is the front one, and its handling ends in another
 * refresh so that the snapshot shows the result.
 */
#include "shell/ShellScreen.h"

#include "platform/dialogs/DialogService.h"
#include "platform/render/Look.h"
#include "platform/render/OverlayBuilder.h"
#include "platform/render/OverlayPainter.h"
#include "platform/render/SceneRenderer.h"
#include "platform/runtime/DebugLog.h"
#include "platform/system/SystemServices.h"
#include "platform/ui/Scene.h"

#include <cmath>

namespace brazzly::shell {

using platform::render::OverlayAction;
using platform::render::OverlayButton;
using platform::render::OverlayView;

ShellScreen::ShellScreen(AppView app) : m_app(std::move(app)) {}

// The sheets catch up with the intent log first, because the builder reads them as one of its
// sources. The rebuild replaces m_layers, so a reference to a layer or button must not be kept
// across this call.
void ShellScreen::refresh()
{
    if (m_app.system)
        m_sheets.follow(m_app.system->intentLog());
    platform::render::OverlaySources sources{m_app.dialogs, m_app.system, &m_sheets};
    platform::ui::Scene& scene = *m_app.scene;
    m_layers = platform::render::OverlayBuilder::build(sources, scene.fonts(), scene.screenSize(),
                                                       scene.scaleFactor());
}

const std::vector<OverlayView>& ShellScreen::layers()
{
    refresh();
    return m_layers;
}

bool ShellScreen::hasOpenLayer() { return !layers().empty(); }

// The order makes the picture: the scene first, the layers over it, endFrame last. No layout pass
// runs here, unlike in visibleTexts.
void ShellScreen::draw(platform::render::SceneRenderer& renderer)
{
    platform::ui::Scene& scene = *m_app.scene;
    refresh();
    platform::ui::Vec2 size = scene.screenSize();
    int width = static_cast<int>(std::lround(size.x));
    int height = static_cast<int>(std::lround(size.y));
    renderer.draw(scene, width, height, platform::render::Look::charcoal);
    platform::render::Painter painter(renderer.renderer(), width, height);
    platform::render::OverlayPainter::paint(m_layers, painter, renderer.textPainter(), scene.fonts());
    renderer.endFrame();
}

std::vector<ScreenText> ShellScreen::visibleTexts()
{
    platform::ui::Scene& scene = *m_app.scene;
    scene.layout();
    refresh();
    std::vector<ScreenText> texts;
    bool layerOpen = !m_layers.empty();
    // The browser fills the screen: nothing below it shows.
    std::size_t firstShown = 0;
    // Keeps the index of the topmost browser plus one, so that 0 can mean there is none. With a
    // dialog, a browser and a sheet, firstShown becomes 2 and is then set back to 1: the browser's
    // and the sheet's texts are listed, the dialog's and the scene's are not.
    for (std::size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i].kind == platform::render::OverlayKind::Browser)
            firstShown = i + 1;
    if (firstShown == 0) {
        for (const platform::ui::VisibleText& shown : scene.visibleTexts())
            texts.push_back({shown.string, shown.screenRect, !layerOpen});
    } else {
        firstShown -= 1;
    }
    for (std::size_t i = firstShown; i < m_layers.size(); ++i) {
        bool front = i + 1 == m_layers.size();
        for (const auto& text : m_layers[i].texts)
            texts.push_back({text.text, text.box, front});
    }
    return texts;
}

bool ShellScreen::tapLayer(platform::ui::Vec2 point)
{
    refresh();
    if (m_layers.empty())
        return false;
    if (const OverlayButton* button = m_layers.back().buttonAt(point.x, point.y)) {
        OverlayButton pressed = *button; // the press rebuilds the layers
        // A press that fails is logged and the tap still counts as taken, so it does not fall
        // through to the scene.
        if (platform::Status done = press(pressed); !done.ok())
            platform::debugLog("shell: " + done.errorText());
    }
    return true;
}

// The result says whether a layer took the key, not whether something closed: a dialog stays open
// and still gives true, which keeps the key from the scene.
bool ShellScreen::backOnLayer()
{
    refresh();
    if (m_layers.empty())
        return false;
    const OverlayView& front = m_layers.back();
    switch (front.kind) {
    case platform::render::OverlayKind::Browser:
        if (m_app.system)
            (void)m_app.system->closeBrowser();
        break;
    case platform::render::OverlayKind::ShareSheet:
    case platform::render::OverlayKind::EmailSheet:
        m_sheets.closeFront();
        break;
    case platform::render::OverlayKind::Dialog:
        break; // a dialog is closed by one of its buttons only
    }
    refresh();
    return true;
}

// The button must not be a reference into m_layers, because the refresh at the end replaces them;
// tapLayer passes a copy for this reason. The refresh runs after a failed action too.
platform::Status ShellScreen::press(const OverlayButton& button)
{
    platform::Status result;
    switch (button.action) {
    case OverlayAction::AnswerDialog:
        result = m_app.dialogs ? m_app.dialogs->answer(button.index)
                               : platform::Status(platform::makeError("no dialog service"));
        break;
    case OverlayAction::CloseBrowser:
        result = m_app.system ? m_app.system->closeBrowser()
                              : platform::Status(platform::makeError("no system services"));
        break;
    case OverlayAction::DismissSheet:
        m_sheets.closeFront();
        break;
    }
    refresh();
    return result;
}

} // namespace brazzly::shell
