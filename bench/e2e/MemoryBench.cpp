// The app's memory along a tour against brazzly-server: 200 recipes opened
// one after another, each with its picture, then back to the categories,
// where the panel change releases every picture nothing shows (BZY_GC).
// Resident memory is read from /proc for the app's process: at the start
// (categories shown and settled), at its peak, and at the end.

#include "bench/e2e/BenchWorld.h"
#include "bench/support/BenchCatalogue.h"
#include "bench/support/FigureCounters.h"
#include "bench/support/ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <optional>
#include <string>

namespace brazzly::bench {
namespace {

// Builds one text tour, runs it through the app and samples the process's memory when either
// marker line comes by in the run's output. The figures are kept in static storage, so both
// benchmarks report on the same run and whichever is called first pays for the tour.
constexpr int recipesOpened = 200;

// Their odd lengths set these two waits apart from the tour's other waits, as the callback finds
// them by text alone.
const char* const startMarker = "wait 1.01 seconds";
const char* const endMarker = "wait 1.02 seconds";

std::string memoryTour()
{
    std::string tour = "wait until \"Beef\" timeout 30\nwait 1 seconds\n" + std::string(startMarker) + "\n";
    for (int n = 1; n <= recipesOpened; ++n) {
        std::string name = BenchCatalogue::recipeName(n);
        // The first recipe has the id firstId, hence n - 1. The page is recognised by the last
        // four characters of the name, so a name must have at least four.
        tour += "link \"http://127.0.0.1:8080/Social/Brazzly?id=" + std::to_string(BenchCatalogue::firstId + n - 1)
            + "\"\nwait until \"RECIPE " + name.substr(name.size() - 4) + "\" timeout 30\nwait 0.3 seconds\n";
    }
    return tour + "tap \"Recipes\"\nwait until \"Beef\" timeout 30\nwait 1 seconds\n" + endMarker + "\n";
}

struct MemoryFigures {
    double start = 0;
    double peak = 0;
    double end = 0;
};

const MemoryFigures* memoryFigures(benchmark::State& state)
{
    // A failed tour is remembered as well, so the second benchmark skips at once with the same
    // message instead of running it again.
    static std::optional<MemoryFigures> figures;
    static std::string failure;
    if (!figures && failure.empty()) {
        BenchWorld* world = BenchWorld::get(state);
        if (!world)
            return nullptr;
        std::string folder = world->freshAppFolder(state);
        if (folder.empty())
            return nullptr;
        MemoryFigures seen;
        bool sawStart = false;
        bool sawEnd = false;
        TourRun run = world->app().runTour(memoryTour(), folder, false, [&](const std::string& line, pid_t app) {
            if (line.find(startMarker) != std::string::npos) {
                // An unreadable value becomes 0, which the check after the run turns into a
                // failure, so no ratio is taken against a start of zero.
                seen.start = ProcessMemory::megabytes(app, "VmRSS").value_or(0);
                sawStart = true;
            } else if (line.find(endMarker) != std::string::npos) {
                seen.end = ProcessMemory::megabytes(app, "VmRSS").value_or(0);
                // VmHWM is the kernel's high-water mark for the process, so one reading here
                // covers spikes between the markers. It has to be read while the process still
                // lives.
                seen.peak = ProcessMemory::megabytes(app, "VmHWM").value_or(0);
                sawEnd = true;
            }
        });
        if (run.exitCode != 0 || !sawStart || !sawEnd || seen.start <= 0)
            failure = "the memory tour failed:\n" + run.output;
        else
            figures = seen;
    }
    if (!figures) {
        state.SkipWithError(failure.c_str());
        return nullptr;
    }
    return &*figures;
}

void BM_PeakMemoryAfter200Recipes(benchmark::State& state)
{
    const MemoryFigures* figures = nullptr;
    for (auto _ : state)
        figures = memoryFigures(state);
    if (!figures)
        return;
    reportFigure(state, figures->peak, 150.0, "MB");
}
// One iteration is enough: another would only fetch the stored figures.
BENCHMARK(BM_PeakMemoryAfter200Recipes)->Iterations(1)->Unit(benchmark::kSecond);

void BM_MemoryAfterGcVsStart(benchmark::State& state)
{
    const MemoryFigures* figures = nullptr;
    for (auto _ : state)
        figures = memoryFigures(state);
    if (!figures)
        return;
    reportRatio(state, figures->end, figures->start, 1.10, "MB");
}
BENCHMARK(BM_MemoryAfterGcVsStart)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace brazzly::bench
