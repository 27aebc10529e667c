/*
 * Builds the brand picture either as a screen of its own or as a cover over another canvas, with
 * one drawing helper for both. In each form a BZY_Splash gets the wait time, the fade time and the
 * fading group it works on. When the start-cover setting is on, build only paints the ground and
 * asks for the main screen.
 */
#include "config/layout/StartScreenLayout.h"

#include "app/AppContext.h"
#include "app/BZY_Splash.h"
#include "app/SafeArea.h"
#include "config/layout/LayoutKit.h"
#include "config/layout/ListPanelsLayout.h"
#include "platform/render/Look.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/Scene.h"
#include "platform/ui/Text.h"

namespace brazzly {

namespace {

using platform::ui::SceneObject;

constexpr int mainScreen = 1;

// The brand on the charcoal ground, a flame line and a busy icon below.
void drawBrand(SceneObject& ground)
{
    LayoutKit::background(ground, LayoutKit::paper);
    SceneObject& brand = LayoutKit::box(ground, "Brand", {0, 0.5f}, {1, 0.5f}, {0, -40}, {0, 160});
    LayoutKit::label(brand, "Name", "BRAZZLY", 140, platform::ui::Alignment::MiddleCenter, LayoutKit::ink)
        .setFontStyle(platform::ui::FontStyle::Bold);
    SceneObject& line = LayoutKit::box(ground, "Line", {0.3f, 0.5f}, {0.7f, 0.5f}, {0, -64}, {0, -56});
    LayoutKit::background(line, LayoutKit::ember);
    SceneObject& tagline = LayoutKit::box(ground, "Tagline", {0, 0.5f}, {1, 0.5f}, {0, -170}, {0, -90});
    LayoutKit::label(tagline, "Text", "Fire up the grill", platform::render::Look::bodySize,
                     platform::ui::Alignment::MiddleCenter, LayoutKit::quietInk);
    SceneObject& busy = LayoutKit::box(ground, "Busy", {0.5f, 0.2f}, {0.5f, 0.2f});
    ListPanelsLayout::busyIcon(busy, "BusyIcon", 72);
}

} // namespace

void StartScreenLayout::build(platform::ui::Scene& scene)
{
    auto& canvas = scene.createRoot("StartCanvas");
    auto& scaler = canvas.addComponent<platform::ui::CanvasScaler>();
    scaler.setReferenceResolution({LayoutKit::canvasWidth, LayoutKit::canvasHeight});
    const platform::Device& device = scene.device();
    // The match is worked out from the device's size at this moment, before anything is placed on
    // the canvas.
    scaler.setMatchWidthOrHeight(SafeArea::canvasMatchFor(device.screenWidth(), device.screenHeight()));
    // The settings are read only once a context is known to be installed; without one the start
    // screen of its own is built.
    if (AppContext::isInstalled() && AppContext::current().settings().startCover) {
        LayoutKit::background(canvas, LayoutKit::paper);
        scene.runtime().loadScreen(mainScreen);
        return;
    }
    auto& cover = canvas.addComponent<platform::ui::FadingGroup>();
    drawBrand(canvas);
    LayoutKit::attach<BZY_Splash>(canvas, [&](BZY_Splash& made) {
        made._waitTime = waitTime;
        // No fade here: this form changes to another screen and has nothing underneath to reveal.
        made._fadeTime = 0;
        made._cg = &cover;
    });
}

BZY_Splash& StartScreenLayout::buildCover(SceneObject& canvas)
{
    // Call this after the canvas has its other children, since a later child lies over earlier
    // ones.
    SceneObject& ground = LayoutKit::filling(canvas, "StartCover");
    auto& cover = ground.addComponent<platform::ui::FadingGroup>();
    drawBrand(ground);
    return LayoutKit::attach<BZY_Splash>(ground, [&](BZY_Splash& made) {
        made._waitTime = waitTime;
        made._fadeTime = fadeTime;
        made._cg = &cover;
    });
}

} // namespace brazzly
