// One frame of the runtime (steps, sequences, layout) over a recipe grid:
// 250 rows of two cells, each cell a picture and two texts, in a vertical
// stack that a content-size fitter grows inside a scroll view. About 2,250
// objects; the count is reported with each run.

#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/HorizontalStack.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"
#include "platform/ui/VerticalStack.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace platform;
using namespace platform::ui;

// Stands in for an app component with a per-frame step.
class CellBehaviour : public SceneComponent {
public:
    // Every cell adds a small step and a write to its own object in each frame, which is the step
    // cost the frame time includes.
    void update(double deltaTime) override { m_elapsed += deltaTime; }

private:
    double m_elapsed = 0;
};

// The constructor builds the whole scene and runs one frame, so a benchmark that creates its Grid
// before its loop times neither the building nor the first layout.
struct Grid {
    Runtime runtime;
    // Takes a reference to the runtime, so runtime has to stay declared above it: members are
    // built in this order and destroyed in reverse.
    Scene scene{runtime};
    ScrollView* scroll = nullptr;
    SceneObject* content = nullptr;
    // Plain pointers to components of the scene, two for each row in row order; 250 rows give 500
    // titles.
    std::vector<Text*> titles;
    // Each row brings nine objects: the row, two cells, and a picture and two labels in each cell.
    // 250 rows make 2,250, and Canvas, Viewport and Content come on top.
    int objects = 0;

    explicit Grid(int rows)
    {
        runtime.device().setScreenSize(1080, 2400);
        SceneObject& canvas = scene.createRoot("Canvas");
        canvas.addComponent<CanvasScaler>().setReferenceResolution({1080, 1920});
        SceneObject& viewport = canvas.createChild("Viewport");
        viewport.stretchToParent();
        viewport.addComponent<ClipMask>();
        scroll = &viewport.addComponent<ScrollView>();
        content = &viewport.createChild("Content");
        // Anchored to both top corners with the pivot on the top edge, the content takes the
        // viewport's width and grows downwards as the fitter raises its height.
        content->setAnchors({0, 1}, {1, 1});
        content->setPivot({0.5f, 1});
        content->setSizeDelta({0, 0});
        auto& stack = content->addComponent<VerticalStack>();
        stack.setPadding({24, 24, 24, 24});
        stack.setSpacing(16);
        stack.setControlChildWidth(true);
        stack.setControlChildHeight(true);
        stack.setChildForceExpandHeight(false);
        content->addComponent<ContentSizeFitter>().setVerticalFit(FitMode::PreferredSize);
        scroll->setContent(content);

        // One picture is shared by the views of all cells, so the grid's size does not change the
        // number of pictures.
        Picture thumbnail = scene.pictures().add(solidImage(64, 48), "thumbnail");
        for (int r = 0; r < rows; ++r)
            addRow(r, thumbnail);
        objects = 0;
        scene.forEachObject([this](SceneObject&) { ++objects; });
        runtime.frame(1.0 / 60.0); // first layout: every text measured once
    }

    static Image solidImage(int width, int height)
    {
        Image image;
        image.width = width;
        image.height = height;
        // The size is asked after both dimensions are set. Each byte gets the same middle value,
        // alpha included.
        image.rgba.assign(image.byteSize(), 0x80);
        return image;
    }

    void addRow(int index, const Picture& thumbnail)
    {
        SceneObject& row = content->createChild("Row " + std::to_string(index));
        // With 250 rows the content is at least 250 * 412 + 249 * 16 + 48 = 107,032 units high,
        // far more than the screen.
        row.addComponent<LayoutElement>().setMinHeight(412);
        auto& cells = row.addComponent<HorizontalStack>();
        cells.setSpacing(16);
        cells.setControlChildWidth(true);
        cells.setControlChildHeight(true);
        for (int slot = 0; slot < 2; ++slot) {
            SceneObject& cell = row.createChild("Cell");
            // 516 is half of the 1,032 units that remain between the paddings of 24 at a page
            // width of 1,080.
            cell.addComponent<LayoutElement>().setPreferredWidth(516);
            cell.addComponent<Button>();
            cell.addComponent<CellBehaviour>();
            SceneObject& picture = cell.createChild("Picture");
            picture.setAnchors({0, 0.25f}, {1, 1});
            picture.setOffsetMin({0, 0});
            picture.setOffsetMax({0, 0});
            auto& view = picture.addComponent<PictureView>();
            view.setPicture(thumbnail);
            view.setPreserveAspect(true);
            for (int line = 0; line < 2; ++line) {
                SceneObject& label = cell.createChild(line == 0 ? "Title" : "Subtitle");
                // The quarter below the picture is shared out: of a 412-unit cell the title gets
                // about 62 units and the subtitle about 41.
                label.setAnchors({0, line == 0 ? 0.1f : 0.0f}, {1, line == 0 ? 0.25f : 0.1f});
                label.setOffsetMin({8, 0});
                label.setOffsetMax({-8, 0});
                Text& text = label.addComponent<Text>();
                text.setFontSize(line == 0 ? 36 : 28);
                // Each title is a different text (the second cell of row 3 is number 7), while the
                // subtitles are all alike.
                text.setText(line == 0 ? "Smoked beef short ribs number " + std::to_string(index * 2 + slot)
                                       : "4 hrs 30 mins");
                if (line == 0)
                    titles.push_back(&text);
            }
        }
    }
};

// Nothing changes from frame to frame: steps plus a full layout pass.
void BM_FrameSteady(benchmark::State& state)
{
    Grid grid(static_cast<int>(state.range(0)));
    for (auto _ : state)
        grid.runtime.frame(1.0 / 60.0);
    state.counters["objects"] = grid.objects;
}
// The arguments are row counts, so the three runs have about 1,125, 2,250 and 4,500 objects.
BENCHMARK(BM_FrameSteady)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kNanosecond);

// The list scrolls by a finger drag every frame.
void BM_FrameWhileDragging(benchmark::State& state)
{
    Grid grid(static_cast<int>(state.range(0)));
    // Pressed once before the loop and never released, so the drags of all frames belong to one
    // press.
    grid.runtime.queueInput(InputEvent::pointerDown(540, 1200));
    double y = 1200;
    for (auto _ : state) {
        y += 3;
        // Keeps the finger on the 2,400-unit screen: 366 steps of 3 lead from 1,200 to 2,298, and
        // the next one starts again at 1,200. The event of that frame still reports a movement of
        // 3.
        if (y > 2300)
            y = 1200;
        grid.runtime.queueInput(InputEvent::pointerDrag(540, y, 0, 3));
        grid.runtime.frame(1.0 / 60.0);
    }
    state.counters["objects"] = grid.objects;
}
BENCHMARK(BM_FrameWhileDragging)->Arg(250)->Unit(benchmark::kNanosecond);

// Ten titles change every frame and are measured again.
void BM_FrameWithTenNewTitles(benchmark::State& state)
{
    Grid grid(static_cast<int>(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            // Walks through the titles ten at a time: round 0 takes 0 to 9, round 49 takes 490 to
            // 499, and round 50 is back at 0. The modulus needs at least one row.
            Text& title = *grid.titles[static_cast<std::size_t>((round * 10 + i) % grid.titles.size())];
            // The round number makes the text differ from the one the title got on its last turn,
            // so it is a real change.
            title.setText("Pulled pork shoulder with a vinegar mop, batch " + std::to_string(round));
        }
        ++round;
        grid.runtime.frame(1.0 / 60.0);
    }
    state.counters["objects"] = grid.objects;
}
BENCHMARK(BM_FrameWithTenNewTitles)->Arg(250)->Unit(benchmark::kNanosecond);

} // namespace
