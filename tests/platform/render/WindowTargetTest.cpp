#include "RenderFixture.h"

#include "platform/render/SdlVideo.h"
#include "platform/render/WindowTarget.h"

#include <SDL2/SDL.h>

namespace platform::render::testing {
namespace {

// The window mode's target on SDL's dummy video driver, which needs no
// display: the scene drawn in screen pixels lands scaled in the window.
TEST(WindowTarget, DrawsTheScreenScaledIntoAPhoneShapedWindow)
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    auto video = SdlVideo::start();
    if (!video.ok())
        GTEST_SKIP() << "no dummy video driver: " << video.errorText();

    Runtime runtime;
    runtime.device().setScreenSize(1080, 2400);
    ui::Scene scene(runtime);
    ui::SceneObject& canvas = scene.createRoot("Canvas");
    // The lower-left quarter of the screen in red.
    ui::SceneObject& box = canvas.createChild("Box");
    box.setAnchors({0, 0}, {0.5f, 0.5f});
    box.setOffsetMin({0, 0});
    box.setOffsetMax({0, 0});
    box.addComponent<ui::PictureView>().setColor({1, 0, 0, 1});
    scene.layout();

    auto window = WindowTarget::create("Brazzly", 1080, 2400);
    ASSERT_TRUE(window.ok()) << window.errorText();
    int width = 0, height = 0;
    SDL_GetWindowSize((*window)->window(), &width, &height);
    // Phone-shaped, and no larger than the desktop.
    EXPECT_NEAR(static_cast<double>(height) / width, 2400.0 / 1080.0, 0.02);
    SDL_Rect desktop{};
    if (SDL_GetDisplayUsableBounds(0, &desktop) == 0 && desktop.h > 0) {
        EXPECT_LE(height, desktop.h);
    }

    SceneRenderer renderer((*window)->renderer());
    renderer.draw(scene, 1080, 2400, background);

    // Read the window back in its own pixels.
    int outputWidth = 0, outputHeight = 0;
    ASSERT_EQ(SDL_GetRendererOutputSize((*window)->renderer(), &outputWidth, &outputHeight), 0);
    std::vector<Uint32> pixels(static_cast<std::size_t>(outputWidth) * outputHeight);
    SDL_RenderSetLogicalSize((*window)->renderer(), 0, 0);
    ASSERT_EQ(SDL_RenderReadPixels((*window)->renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                   outputWidth * 4),
              0)
        << SDL_GetError();
    auto at = [&](double fx, double fyFromTop) {
        int x = static_cast<int>(fx * outputWidth);
        int y = static_cast<int>(fyFromTop * outputHeight);
        return pixels[static_cast<std::size_t>(y) * outputWidth + x] & 0xFFFFFF;
    };
    EXPECT_EQ(at(0.25, 0.75), 0xFF0000u) << "the lower-left quarter is red";
    EXPECT_EQ(at(0.75, 0.25), 0x000000u) << "the upper-right stays the background";
    EXPECT_EQ(at(0.75, 0.75), 0x000000u);
    EXPECT_EQ(at(0.25, 0.25), 0x000000u);
}

} // namespace
} // namespace platform::render::testing
