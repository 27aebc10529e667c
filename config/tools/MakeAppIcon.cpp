// Draws the app's launcher icon at build time, with the app's own renderer:
// a white grill from the icon font on the ember ground, 192 x 192 pixels
// (the largest launcher size), written as a PNG. The app hands it to the
// phone as the installed app's icon.
//
//     brazzly_make_app_icon OUT.png

#include "platform/render/Look.h"
#include "platform/render/SceneRenderer.h"
#include "platform/render/SurfaceTarget.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/FontStyle.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

#include <iostream>
#include <string>

namespace {

constexpr int side = 192;
constexpr int glyphSize = 140;
// outdoor_grill in the icon font.
constexpr const char* grill = "\uea47";

int fail(const std::string& message)
{
    std::cerr << "brazzly_make_app_icon: " << message << std::endl;
    return 1;
}

platform::ui::SceneObject& filling(platform::ui::SceneObject& parent, const std::string& name)
{
    platform::ui::SceneObject& object = parent.createChild(name);
    object.setAnchors({0, 0}, {1, 1});
    return object;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return fail("usage: brazzly_make_app_icon OUT.png");

    platform::Runtime runtime;
    runtime.device().setScreenSize(side, side);
    platform::ui::Scene scene(runtime);
    platform::ui::SceneObject& canvas = scene.createRoot("Icon");
    filling(canvas, "Ground").addComponent<platform::ui::PictureView>().setColor(platform::render::Look::ember);
    auto& glyph = filling(canvas, "Grill").addComponent<platform::ui::Text>();
    glyph.setText(grill);
    glyph.setFontStyle(platform::ui::FontStyle::Icon);
    glyph.setFontSize(glyphSize);
    glyph.setWrapping(false);
    glyph.setAlignment(platform::ui::Alignment::MiddleCenter);
    glyph.setColor(platform::ui::Color::white());
    scene.layout();
    if (!glyph.measureError().empty())
        return fail("the icon font cannot draw the grill: " + glyph.measureError());

    auto target = platform::render::SurfaceTarget::create(side, side);
    if (!target)
        return fail("no surface to draw on: " + target.errorText());
    platform::render::SceneRenderer renderer((*target)->renderer());
    renderer.draw(scene, side, side, platform::render::Look::ember);
    renderer.endFrame();
    if (auto saved = (*target)->savePng(argv[1]); !saved)
        return fail("cannot write " + std::string(argv[1]) + ": " + saved.errorText());
    return 0;
}
