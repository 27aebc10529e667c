/*
 * Times the recipe list in a running app and, apart from it, one picture's decode, reduce and
 * encode. The two list benchmarks each start an app of their own, then fill the recipe panel
 * through placeList. That helper reaches the panel through its static instance, so it needs a
 * started app.
 */
#include "tests/support/app/AppHarness.h"

#include "app/dinevoManager.h"
#include "browse/dvPanelRecipes.h"
#include "platform/image/PictureCodec.h"
#include "platform/runtime/DebugLogCapture.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/ScrollView.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace brazzly {
namespace {

constexpr int recipePanel = 4;

std::unique_ptr<AppHarness> startedApp()
{
    auto app = std::make_unique<AppHarness>();
    app->markOnboardingSeen();
    app->start();
    app->step(2);
    return app;
}

// Empties the rows (a new list) and places `count` recipes.
void placeList(AppHarness& app, int count)
{
    app.manager().forceloadpanel = true;
    app.manager().addPanel(recipePanel);
    dvPanelRecipes& panel = *dvPanelRecipes::instance;
    for (int id = 1; id <= count; ++id)
        panel.setupCell(-1, -1, id, "Recipe " + std::to_string(id), "", 0, 0, 0, false);
}

void BM_PlaceList(benchmark::State& state)
{
    auto app = startedApp();
    const int count = static_cast<int>(state.range(0));
    placeList(*app, count); // the rows exist from here on, as after a first list
    for (auto _ : state)
        placeList(*app, count);
    // The size goes with each run's time, so the library can fit the four sizes to a straight
    // line.
    state.SetComplexityN(count);
    // Two recipes to a row, kept as a fraction: 125 recipes count as 62.5 rows.
    state.counters["rows"] = count / 2.0;
}
BENCHMARK(BM_PlaceList)->Arg(125)->Arg(250)->Arg(500)->Arg(1000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

void BM_ScrolledFrameOf500(benchmark::State& state)
{
    auto app = startedApp();
    placeList(*app, 500);
    app->step();
    auto* scroll = dvPanelRecipes::instance->_scroll->parent()->getComponent<platform::ui::ScrollView>();
    scroll->setVerticalNormalizedPosition(0.5f);
    // The jump to the middle gets its frame here, so the first timed frame carries only a small
    // move.
    app->step();
    float position = 0.5f;
    for (auto _ : state) {
        // A small drag's worth each frame, so every frame lays out anew.
        position = position > 0.49f ? 0.48f : 0.5f;
        // From 0.5 the position goes to 0.48, back to 0.5 and so on, so no two frames in a row get
        // the same value.
        scroll->setVerticalNormalizedPosition(position);
        app->step();
    }
}
BENCHMARK(BM_ScrolledFrameOf500)->Unit(benchmark::kMicrosecond);

void BM_DecodeReduceEncode1024x768(benchmark::State& state)
{
    platform::Image source;
    source.width = 1024;
    source.height = 768;
    source.rgba.resize(source.byteSize());
    for (std::size_t i = 0; i < source.rgba.size(); ++i)
        source.rgba[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
    std::vector<std::uint8_t> jpeg = platform::PictureCodec::encodeJpeg(source, 90).value();
    for (auto _ : state) {
        // Decoded anew on each pass, because resize changes the image itself.
        platform::Image image = platform::PictureCodec::decode(jpeg).value();
        (void)platform::PictureCodec::resize(image, 682, 512);
        auto stored = platform::PictureCodec::encodeJpeg(image, 75);
        benchmark::DoNotOptimize(stored);
    }
}
BENCHMARK(BM_DecodeReduceEncode1024x768)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace brazzly
