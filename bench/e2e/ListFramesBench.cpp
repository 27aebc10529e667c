// What a long list costs the app per frame, at rest and while scrolling, for
// lists of 500, 3,000 and 10,000 recipes against brazzly-server. Each size
// gets a catalogue and a server of its own; the app opens the list, lets
// the first pictures come in, then rests for five seconds with no input and
// then scrolls, forty flicks of 1,500 pixels with a tenth of a second after
// each. The figures are the app's own --frame-stats over those two spans:
// app work (steps + layout) p50 and p99 and the frames whose app work went
// over 16.7 ms. The 500-recipe list, measured in the same run, is the
// baseline: a cost that does not grow with the list keeps the ratio near 1.
//
//   build/bench/e2e/bench_list_frames
//
// The last entry prints the whole table against the goals (p99 at most
// 4 ms at rest and 8 ms while scrolling, no frame over 16.7 ms at rest).

#include "bench/support/BenchApp.h"
#include "bench/support/BenchCatalogue.h"
#include "bench/support/BenchServer.h"
#include "bench/support/FigureCounters.h"
#include "shell/FrameStatistics.h"
#include "tests/platform/files/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brazzly::bench {
namespace {

constexpr double frameTime = 1.0 / 60.0;
constexpr double restSeconds = 5.0;
constexpr int flicks = 40;
constexpr int flickPixels = 1500;
constexpr double afterFlickSeconds = 0.1;
// A scroll step is a press, eight moves and a release, a frame each.
constexpr int framesPerScroll = 10;
constexpr double restGoalMs = 4.0;
constexpr double scrollGoalMs = 8.0;
const int sizes[] = {500, 3000, 10000};

// As the tour counts a wait in seconds.
int framesOf(double seconds) { return static_cast<int>(std::ceil(seconds / frameTime - 1e-9)); }

std::string numberText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

int restFrames() { return framesOf(restSeconds); }
int scrollFrames() { return flicks * (framesPerScroll + framesOf(afterFlickSeconds)); }

std::string listTour()
{
    std::string tour = "wait until \"" + std::string(BenchCatalogue::categoryName) + "\" timeout 60\n"
                       "tap \"" + BenchCatalogue::categoryName + "\"\n"
                       "wait until \"" + BenchCatalogue::recipeName(1) + "\" timeout 120\n"
                       "wait 3 seconds\n";
    // The last frames of the run are the two measured spans, rest then scrolling.
    tour += "wait " + numberText(restSeconds) + " seconds\n";
    for (int i = 0; i < flicks; ++i)
        tour += "scroll down " + std::to_string(flickPixels) + "\nwait " + numberText(afterFlickSeconds) +
                " seconds\n";
    return tour;
}

struct Span {
    shell::FrameStatistics::Summary appWork;
    // Its two parts, to tell where the time goes.
    shell::FrameStatistics::Summary steps;
    shell::FrameStatistics::Summary layout;
};

struct SizeFigures {
    Span rest;
    Span scrolling;
};

double milliseconds(std::chrono::nanoseconds duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

Span spanOf(const std::vector<FrameRow>& rows, std::size_t from, std::size_t to)
{
    shell::FrameStatistics work;
    shell::FrameStatistics steps;
    shell::FrameStatistics layout;
    for (std::size_t i = from; i < to; ++i) {
        work.add(std::chrono::microseconds(static_cast<long>(rows[i].steps + rows[i].layout)));
        steps.add(std::chrono::microseconds(static_cast<long>(rows[i].steps)));
        layout.add(std::chrono::microseconds(static_cast<long>(rows[i].layout)));
    }
    return Span{work.summary(), steps.summary(), layout.summary()};
}

platform::Result<SizeFigures> measure(int recipes)
{
    platform::testing::TemporaryFolder folder;
    auto path = [&](const std::string& name) { return folder / name; };
    std::cerr << "bench: a catalogue of " << recipes << " recipes and a server on it\n";
    if (auto written = BenchCatalogue::write(path("catalogue"), recipes); !written)
        return written.error();
    auto server = BenchServer::start(path("server"), path("catalogue"), path("server.log"));
    if (!server)
        return server.error();
    std::filesystem::create_directories(path("runs"));
    BenchApp app(**server, path("runs"));
    if (platform::Status prepared = app.prepareSignedIn(path("app")); !prepared)
        return prepared.error();
    TourRun run = app.runTour(listTour(), path("app"), true);
    const std::size_t measured = static_cast<std::size_t>(restFrames() + scrollFrames());
    if (run.exitCode != 0 || run.frames.size() < measured)
        return platform::Error{"the list tour failed:\n" + run.output};
    const std::size_t scrollStart = run.frames.size() - static_cast<std::size_t>(scrollFrames());
    const std::size_t restStart = scrollStart - static_cast<std::size_t>(restFrames());
    return SizeFigures{spanOf(run.frames, restStart, scrollStart),
                       spanOf(run.frames, scrollStart, run.frames.size())};
}

// One run per size serves all its entries.
const SizeFigures* figuresFor(int recipes, benchmark::State& state)
{
    static std::map<int, SizeFigures> figures;
    static std::map<int, std::string> failures;
    if (!figures.count(recipes) && !failures.count(recipes)) {
        auto made = measure(recipes);
        if (made)
            figures.emplace(recipes, *made);
        else
            failures.emplace(recipes, made.errorText());
    }
    if (auto found = figures.find(recipes); found != figures.end())
        return &found->second;
    state.SkipWithError(failures[recipes].c_str());
    return nullptr;
}

const Span& spanIn(const SizeFigures& figures, bool scrolling) { return scrolling ? figures.scrolling : figures.rest; }

// Arguments: the list's length, and 0 at rest or 1 while scrolling.
void BM_ListAppWorkP99(benchmark::State& state)
{
    const int recipes = static_cast<int>(state.range(0));
    const bool scrolling = state.range(1) != 0;
    const SizeFigures* figures = nullptr;
    const SizeFigures* baseline = nullptr;
    for (auto _ : state) {
        figures = figuresFor(recipes, state);
        baseline = figures ? figuresFor(sizes[0], state) : nullptr;
    }
    if (!figures || !baseline)
        return;
    const Span& span = spanIn(*figures, scrolling);
    const double p99 = milliseconds(span.appWork.p99);
    const double base = milliseconds(spanIn(*baseline, scrolling).appWork.p99);
    reportFigure(state, p99, scrolling ? scrollGoalMs : restGoalMs, "ms");
    state.counters["p99_500_recipes"] = base;
    state.counters["p99_vs_500_recipes"] = base > 0 ? p99 / base : 0;
    state.counters["p50"] = milliseconds(span.appWork.p50);
    state.counters["over_16_7ms"] = static_cast<double>(span.appWork.overBudget);
    state.counters["frames"] = static_cast<double>(span.appWork.frames);
}
BENCHMARK(BM_ListAppWorkP99)
    ->ArgsProduct({{500, 3000, 10000}, {0, 1}})
    ->ArgNames({"recipes", "scrolling"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_ListTable(benchmark::State& state)
{
    for (auto _ : state) {
    }
    std::printf("\n%-8s %-10s %8s %8s %8s %6s %10s %-10s %s\n", "recipes", "span", "p50 ms", "p99 ms", "goal ms",
                "over", "p99 / 500", "meets goal", "p99 of steps, layout");
    const SizeFigures* baseline = figuresFor(sizes[0], state);
    for (int recipes : sizes) {
        const SizeFigures* figures = figuresFor(recipes, state);
        if (!figures || !baseline)
            continue;
        for (bool scrolling : {false, true}) {
            const Span& span = spanIn(*figures, scrolling);
            double p99 = milliseconds(span.appWork.p99);
            double base = milliseconds(spanIn(*baseline, scrolling).appWork.p99);
            double goal = scrolling ? scrollGoalMs : restGoalMs;
            bool met = p99 <= goal && (scrolling || span.appWork.overBudget == 0);
            std::printf("%-8d %-10s %8.2f %8.2f %8.1f %6lld %10.2f %-10s %.2f, %.2f\n", recipes,
                        scrolling ? "scrolling" : "rest", milliseconds(span.appWork.p50), p99, goal,
                        static_cast<long long>(span.appWork.overBudget), base > 0 ? p99 / base : 0.0,
                        met ? "yes" : "NO", milliseconds(span.steps.p99), milliseconds(span.layout.p99));
        }
    }
    std::printf("(app work = steps + layout; rest %d frames, scrolling %d frames; 'over' = frames over 16.7 ms; "
                "load average %s)\n",
                restFrames(), scrollFrames(), [] {
                    static char load[64] = "?";
                    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
                        if (!std::fgets(load, sizeof load, f))
                            load[0] = 0;
                        std::fclose(f);
                    }
                    for (char* c = load; *c; ++c)
                        if (*c == '\n')
                            *c = 0;
                    return load;
                }());
    std::fflush(stdout);
}
BENCHMARK(BM_ListTable)->Iterations(1);

} // namespace
} // namespace brazzly::bench
