// One frame of a recipe list drawn off-screen at 1080 x 2400 with SDL's
// software renderer: title bar, a clipped scroll view of two-column recipe
// cards (picture above the name) and the navigation bar, as the list panels
// are laid out. The pictures are uploaded in the first frame; the frames
// measured draw what a user scrolling the list sees.

#include "platform/render/Look.h"
#include "platform/render/SceneRenderer.h"
#include "platform/render/SurfaceTarget.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using platform::render::Look;
using platform::ui::Alignment;
using platform::ui::SceneObject;

constexpr int width = 1080;
constexpr int height = 2400;

// The seed shifts red and green, so the cards get different pixels: at (0, 0) seed 0 gives red 0
// and green 0, seed 1 gives red 37 and green 11. The mask wraps each value into a byte.
platform::Image thumbnail(int seed)
{
    platform::Image image;
    image.width = 512;
    image.height = 410;
    image.rgba.resize(image.byteSize());
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Rows are stored one after another at four bytes a pixel. Pixel (1, 2) starts at (2 *
            // 512 + 1) * 4 = 4100. The cast comes first so that the whole product is computed as
            // std::size_t.
            std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
            image.rgba[i] = static_cast<std::uint8_t>((x + seed * 37) & 0xFF);
            image.rgba[i + 1] = static_cast<std::uint8_t>((y + seed * 11) & 0xFF);
            image.rgba[i + 2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
            image.rgba[i + 3] = 255;
        }
    return image;
}

// Pins both anchors to the parent's origin corner, so the offsets are plain coordinates inside the
// parent and the size stays w by h whatever the parent's size. The y axis points up: the
// navigation bar sits at y 0 and the title bar near the full height.
SceneObject& place(SceneObject& parent, const std::string& name, float x, float y, float w, float h)
{
    SceneObject& object = parent.createChild(name);
    object.setAnchors({0, 0}, {0, 0});
    object.setPivot({0, 0});
    object.setOffsetMin({x, y});
    object.setOffsetMax({x + w, y + h});
    return object;
}

// The text gets a child object of its own, stretched over the parent, so the alignment works
// against the parent's whole rectangle and the parent can carry a PictureView as its background.
platform::ui::Text& label(SceneObject& parent, const std::string& text, int size, platform::ui::Color color,
                          Alignment alignment)
{
    SceneObject& object = parent.createChild("Text");
    object.stretchToParent();
    auto& label = object.addComponent<platform::ui::Text>();
    label.setText(text);
    label.setFontSize(size);
    label.setColor(color);
    label.setAlignment(alignment);
    return label;
}

// The recipes panel of a category with `cards` recipes.
struct RecipeListScene {
    explicit RecipeListScene(int cards)
    {
        runtime.device().setScreenSize(width, height);
        SceneObject& canvas = scene.createRoot("Canvas");
        auto& scaler = canvas.addComponent<platform::ui::CanvasScaler>();
        // The reference resolution equals the screen size set above, so the layout needs no
        // scaling.
        scaler.setReferenceResolution({width, height});
        canvas.addComponent<platform::ui::PictureView>().setColor(Look::charcoal);

        // The lower edge of the title bar. The list viewport fills the space between this and the
        // top of the navigation bar.
        float top = height - Look::titleBarHeight;
        SceneObject& bar = place(canvas, "TitleBar", 0, top, width, Look::titleBarHeight);
        bar.addComponent<platform::ui::PictureView>().setColor(Look::coal);
        label(bar, "BEEF", Look::titleSize, Look::textPrimary, Alignment::MiddleCenter);

        SceneObject& viewport = place(canvas, "List", 0, Look::navBarHeight, width, top - Look::navBarHeight);
        viewport.addComponent<platform::ui::ClipMask>();
        scroll = &viewport.addComponent<platform::ui::ScrollView>();
        // Two columns share the width with three margins: left, middle and right. With a margin of
        // 30, for example, each cell would be (1080 - 90) / 2 = 495 wide.
        float cellWidth = (width - 3 * Look::margin) / 2;
        // The picture takes 0.8 of the cell's width as its height, close to the thumbnails' own
        // 410 / 512, and the caption strip lies below it.
        float cellHeight = cellWidth * 0.8f + Look::cardTextHeight;
        // Rounds up, so an odd last card still gets a row: 5 cards make 3 rows.
        int rows = (cards + 1) / 2;
        // One margin goes with each row, and one more closes the list at the other end.
        float contentHeight = rows * (cellHeight + Look::margin) + Look::margin;
        SceneObject& content = viewport.createChild("Content");
        // Anchored along the viewport's top edge at full width. With the pivot also at the top,
        // the negative lower offset makes the content hang contentHeight down from that edge, past
        // the viewport when the list is long.
        content.setAnchors({0, 1}, {1, 1});
        content.setPivot({0.5f, 1});
        content.setOffsetMin({0, -contentHeight});
        content.setOffsetMax({0, 0});
        for (int i = 0; i < cards; ++i) {
            int row = i / 2;
            float x = Look::margin + (i % 2) * (cellWidth + Look::margin);
            // Rows count from the top but y counts from the content's bottom. Row 0 therefore ends
            // one margin below the top, and the last row starts at exactly one margin above the
            // bottom.
            float y = contentHeight - (row + 1) * (cellHeight + Look::margin);
            SceneObject& card = place(content, "Cell" + std::to_string(i), x, y, cellWidth, cellHeight);
            card.addComponent<platform::ui::PictureView>().setColor(Look::coal);
            SceneObject& picture = place(card, "Picture", 0, Look::cardTextHeight, cellWidth, cellWidth * 0.8f);
            auto& view = picture.addComponent<platform::ui::PictureView>();
            // Each card adds its own pixels under its own name, so a list of 60 cards brings 60
            // separate pictures of 512 * 410 * 4 = 839,680 bytes each.
            view.setPicture(scene.pictures().add(thumbnail(i), "thumbnails/" + std::to_string(i) + ".jpg"));
            view.setPreserveAspect(true);
            SceneObject& name = place(card, "Name", 16, 0, cellWidth - 32, Look::cardTextHeight);
            label(name, "Smoked Beef Brisket No. " + std::to_string(i + 1), Look::captionSize, Look::textPrimary,
                  Alignment::MiddleLeft);
        }
        scroll->setContent(&content);

        SceneObject& nav = place(canvas, "NavigationBar", 0, 0, width, Look::navBarHeight);
        nav.addComponent<platform::ui::PictureView>().setColor(Look::coal);
        const char* names[] = {"Recipes", "Favourites", "Shop", "List", "Planner", "More"};
        for (int i = 0; i < 6; ++i) {
            // Six equal buttons of 1080 / 6 = 180 units, side by side from the left edge. Only the
            // first is drawn in the selected colour.
            SceneObject& button = place(nav, names[i], i * (width / 6.0f), 0, width / 6.0f, Look::navBarHeight);
            label(button, names[i], Look::navLabelSize, i == 0 ? Look::navSelected : Look::navIdle,
                  Alignment::MiddleCenter);
        }
        // The layout is done once here, so a benchmark that changes nothing can draw straight
        // away. One that moves the list has to call layout() again before it draws.
        scene.layout();
    }

    // Must stay above scene, whose initializer takes it; members are built in this order and
    // destroyed in reverse.
    platform::Runtime runtime;
    platform::ui::Scene scene{runtime};
    platform::ui::ScrollView* scroll = nullptr;
};

void BM_RecipeListFrameSoftware(benchmark::State& state)
{
    RecipeListScene list(static_cast<int>(state.range(0)));
    auto target = platform::render::SurfaceTarget::create(width, height);
    if (!target.ok()) {
        state.SkipWithError(target.errorText().c_str());
        return;
    }
    // Declared after target, whose renderer it draws through, so it is destroyed before target is.
    platform::render::SceneRenderer renderer((*target)->renderer());
    renderer.draw(list.scene, width, height, Look::charcoal); // uploads the pictures and glyphs
    renderer.endFrame();
    for (auto _ : state) {
        renderer.draw(list.scene, width, height, Look::charcoal);
        renderer.endFrame();
        benchmark::ClobberMemory();
    }
    // A total read after the loop, not an average over the iterations.
    state.counters["uploads"] = static_cast<double>(renderer.uploadCount());
}
BENCHMARK(BM_RecipeListFrameSoftware)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond);

// The same while the list scrolls: a layout pass and a draw per frame.
void BM_RecipeListScrollingFrameSoftware(benchmark::State& state)
{
    RecipeListScene list(60);
    auto target = platform::render::SurfaceTarget::create(width, height);
    if (!target.ok()) {
        state.SkipWithError(target.errorText().c_str());
        return;
    }
    platform::render::SceneRenderer renderer((*target)->renderer());
    float position = 1;
    for (auto _ : state) {
        // Moves down by 0.01 a frame and starts again at 1 once it has reached zero or less, so
        // one pass takes about a hundred frames and every frame has a changed position to lay out.
        position = position <= 0 ? 1 : position - 0.01f;
        list.scroll->setVerticalNormalizedPosition(position);
        list.scene.layout();
        renderer.draw(list.scene, width, height, Look::charcoal);
        renderer.endFrame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RecipeListScrollingFrameSoftware)->Unit(benchmark::kMillisecond);

// Writing that frame as a screenshot, as the headless tours do.
void BM_RecipeListScreenshotPng(benchmark::State& state)
{
    RecipeListScene list(20);
    auto target = platform::render::SurfaceTarget::create(width, height);
    if (!target.ok()) {
        state.SkipWithError(target.errorText().c_str());
        return;
    }
    platform::render::SceneRenderer renderer((*target)->renderer());
    // Drawn once, outside the loop: only savePng is timed, and each iteration overwrites the same
    // file with the same picture.
    renderer.draw(list.scene, width, height, Look::charcoal);
    std::string path = std::string(BRAZZLY_BINARY_DIR) + "/bench-render-shot.png";
    for (auto _ : state) {
        platform::Status saved = (*target)->savePng(path);
        if (!saved.ok()) {
            state.SkipWithError(saved.errorText().c_str());
            break;
        }
    }
}
BENCHMARK(BM_RecipeListScreenshotPng)->Unit(benchmark::kMillisecond);

} // namespace
