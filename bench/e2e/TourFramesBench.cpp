// Frame pacing of the app along a tour against brazzly-server: a 500-recipe
// list opened and scrolled to its end while its pictures arrive, then ten
// of its recipes opened one after another. The figures come from the app's
// own --frame-stats: the 99th percentile of the app's work (steps + layout)
// and the number of frames whose app work went over 16.7 ms.

#include "bench/e2e/BenchWorld.h"
#include "bench/support/BenchCatalogue.h"
#include "bench/support/FigureCounters.h"
#include "shell/FrameStatistics.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace brazzly::bench {
namespace {

std::string listTour(int recipes)
{
    const int last = recipes;
    std::string tour = "wait until \"" + std::string(BenchCatalogue::categoryName) + "\" timeout 30\n"
                       "tap \"" + BenchCatalogue::categoryName + "\"\n"
                       "wait until \"" + BenchCatalogue::recipeName(1) + "\" timeout 30\n";
    // Two cards to a row of about 430 pixels: a few flicks more than the
    // list is long, each followed by a moment for pictures to come in.
    const int flicks = recipes / 6 + 10;
    for (int i = 0; i < flicks; ++i)
        tour += "scroll down 1500\nwait 0.1 seconds\n";
    tour += "wait until \"" + BenchCatalogue::recipeName(last) + "\"\n";
    for (int n = last; n > last - 10; --n) {
        std::string name = BenchCatalogue::recipeName(n);
        tour += "tap \"" + name + "\"\n"
                "wait until \"RECIPE " + name.substr(name.size() - 4) + "\" timeout 30\n"
                "wait 0.5 seconds\n"
                "back\n"
                "wait until \"" + name + "\" timeout 30\n";
    }
    return tour;
}

struct TourFigures {
    shell::FrameStatistics::Summary appWork;
    shell::FrameStatistics::Summary wholeFrame;
};

// One tour serves both figures.
const TourFigures* tourFigures(benchmark::State& state)
{
    static std::optional<TourFigures> figures;
    static std::string failure;
    if (!figures && failure.empty()) {
        BenchWorld* world = BenchWorld::get(state);
        if (!world)
            return nullptr;
        std::string folder = world->freshAppFolder(state);
        if (folder.empty())
            return nullptr;
        TourRun run = world->app().runTour(listTour(BenchWorld::listRecipes), folder, true);
        if (run.exitCode != 0 || run.frames.empty()) {
            failure = "the list tour failed:\n" + run.output;
        } else {
            shell::FrameStatistics appWork;
            shell::FrameStatistics wholeFrame;
            for (const FrameRow& row : run.frames) {
                appWork.add(std::chrono::microseconds(static_cast<long>(row.steps + row.layout)));
                wholeFrame.add(std::chrono::microseconds(static_cast<long>(row.total)));
            }
            figures = TourFigures{appWork.summary(), wholeFrame.summary()};
        }
    }
    if (!figures) {
        state.SkipWithError(failure.c_str());
        return nullptr;
    }
    return &*figures;
}

double milliseconds(std::chrono::nanoseconds duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void BM_ListTourAppWorkP99(benchmark::State& state)
{
    const TourFigures* figures = nullptr;
    for (auto _ : state)
        figures = tourFigures(state);
    if (!figures)
        return;
    reportFigure(state, milliseconds(figures->appWork.p99), 4.0, "ms");
    state.counters["p50"] = milliseconds(figures->appWork.p50);
    state.counters["p95"] = milliseconds(figures->appWork.p95);
    state.counters["max"] = milliseconds(figures->appWork.max);
    state.counters["frames"] = static_cast<double>(figures->appWork.frames);
}
BENCHMARK(BM_ListTourAppWorkP99)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ListTourAppWorkFramesOver16_7ms(benchmark::State& state)
{
    const TourFigures* figures = nullptr;
    for (auto _ : state)
        figures = tourFigures(state);
    if (!figures)
        return;
    reportFigure(state, static_cast<double>(figures->appWork.overBudget), 0.0, "frames");
    state.counters["whole_frame_over"] = static_cast<double>(figures->wholeFrame.overBudget);
    state.counters["whole_frame_p99"] = milliseconds(figures->wholeFrame.p99);
}
BENCHMARK(BM_ListTourAppWorkFramesOver16_7ms)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace brazzly::bench
