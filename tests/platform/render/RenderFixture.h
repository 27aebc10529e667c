#pragma once
// A small scene drawn off-screen: a runtime, a scene whose screen is a few
// hundred pixels, one root canvas, and a software target of the same size.
// Helpers add filled rectangles and texts and read pixels back.

#include "platform/image/Image.h"
#include "platform/render/SceneRenderer.h"
#include "platform/render/SurfaceTarget.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Color.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace platform::render::testing {

struct Pixel {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
};

// The background every test scene is drawn on.
constexpr ui::Color background{0, 0, 0, 1};

class RenderFixture : public ::testing::Test {
protected:
    static constexpr int screenWidth = 200;
    static constexpr int screenHeight = 160;

    RenderFixture()
    {
        runtime.device().setScreenSize(screenWidth, screenHeight);
        canvas = &scene.createRoot("Canvas");
        auto target = SurfaceTarget::create(screenWidth, screenHeight);
        EXPECT_TRUE(target.ok());
        surface = std::move(*target);
        renderer = std::make_unique<SceneRenderer>(surface->renderer());
    }

    // An object at (x, y) with the given size, measured from the lower-left
    // corner of its parent.
    ui::SceneObject& place(ui::SceneObject& parent, const std::string& name, float x, float y, float w, float h)
    {
        ui::SceneObject& object = parent.createChild(name);
        object.setAnchors({0, 0}, {0, 0});
        object.setPivot({0, 0});
        object.setOffsetMin({x, y});
        object.setOffsetMax({x + w, y + h});
        return object;
    }

    ui::SceneObject& box(ui::SceneObject& parent, const std::string& name, float x, float y, float w, float h,
                         ui::Color color)
    {
        ui::SceneObject& object = place(parent, name, x, y, w, h);
        object.addComponent<ui::PictureView>().setColor(color);
        return object;
    }

    ui::Text& text(ui::SceneObject& parent, const std::string& name, float x, float y, float w, float h,
                   const std::string& content, ui::Color color, int size = 24)
    {
        ui::SceneObject& object = place(parent, name, x, y, w, h);
        auto& label = object.addComponent<ui::Text>();
        label.setText(content);
        label.setColor(color);
        label.setFontSize(size);
        return label;
    }

    void draw()
    {
        scene.layout();
        renderer->draw(scene, screenWidth, screenHeight, background);
        renderer->endFrame();
        pixels = surface->readPixels();
    }

    // A pixel in scene coordinates: x from the left, y from the bottom.
    Pixel at(int x, int y) const
    {
        std::size_t row = static_cast<std::size_t>(screenHeight - 1 - y);
        std::size_t i = (row * screenWidth + static_cast<std::size_t>(x)) * 4;
        return {pixels.rgba[i], pixels.rgba[i + 1], pixels.rgba[i + 2], pixels.rgba[i + 3]};
    }

    bool isBackground(int x, int y) const
    {
        Pixel p = at(x, y);
        return p.r == 0 && p.g == 0 && p.b == 0;
    }

    // Pixels in [x0, x1) x [y0, y1) that are not the background.
    int inkIn(int x0, int y0, int x1, int y1) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (!isBackground(x, y))
                    ++count;
        return count;
    }

    Runtime runtime;
    ui::Scene scene{runtime};
    ui::SceneObject* canvas = nullptr;
    std::unique_ptr<SurfaceTarget> surface;
    std::unique_ptr<SceneRenderer> renderer;
    Image pixels;
};

} // namespace platform::render::testing
