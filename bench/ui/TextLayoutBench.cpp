// Breaking a text into lines (TextWrapper) as it grows from 10 KB to 1 MB:
// one word with no space in it, and words of a recipe's method. DejaVu Sans
// at 40 units on a phone's 1,000-unit text width.
//
// Baselines, measured in the same run:
// - the same kind of text at 10 KB: with layout linear in the length, the
//   time grows by the size ratio (10x, 100x), not by its square;
// - one measurement of the whole text in a single line (the font's own
//   shaping of every character once), the least any layout can cost.
// The table printed at the end gives both ratios.

#include "platform/ui/FontCache.h"
#include "platform/ui/TextWrapper.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;

constexpr float lineWidth = 1000;
constexpr int fontSize = 40;
const std::vector<long> sizes = {10'000, 100'000, 1'000'000};

enum Kind { OneWord = 0, Words = 1 };
const char* const kindNames[] = {"one word", "words"};

std::string textOf(Kind kind, std::size_t bytes)
{
    const std::string piece = kind == OneWord ? "Worcestershire" : "Rub the brisket with salt and pepper, then rest it. ";
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes)
        text += piece;
    text.resize(bytes);
    return text;
}

struct Fonts {
    FontCache cache;
    TTF_Font* font = nullptr;

    Fonts()
    {
        auto opened = cache.font(fontSize);
        if (!opened.ok())
            throw std::runtime_error(opened.errorText());
        font = *opened;
    }
};

Fonts& fonts()
{
    static Fonts shared;
    return shared;
}

void BM_WrapText(benchmark::State& state)
{
    const std::string text = textOf(static_cast<Kind>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    std::size_t lines = 0;
    for (auto _ : state) {
        auto wrapped = TextWrapper::wrap(fonts().cache, fonts().font, text, lineWidth);
        if (!wrapped.ok()) {
            state.SkipWithError(wrapped.errorText().c_str());
            return;
        }
        lines = wrapped->size();
        benchmark::DoNotOptimize(wrapped);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(1));
}

void BM_MeasureWholeText(benchmark::State& state)
{
    const std::string text = textOf(static_cast<Kind>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        auto width = fonts().cache.lineWidth(fonts().font, text);
        if (!width.ok()) {
            state.SkipWithError(width.errorText().c_str());
            return;
        }
        benchmark::DoNotOptimize(width);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(1));
}

void sizesOfBothKinds(benchmark::internal::Benchmark* benchmark)
{
    for (int kind : {OneWord, Words}) {
        for (long size : sizes)
            benchmark->Args({kind, size});
    }
}

BENCHMARK(BM_WrapText)->Apply(sizesOfBothKinds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureWholeText)->Apply(sizesOfBothKinds)->Unit(benchmark::kMillisecond);

// Keeps each run's time by its name, for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_milliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }

    void printRatios() const
    {
        std::printf("\n%-9s %9s %12s %16s %22s\n", "text", "bytes", "layout ms", "x 10 KB layout",
                    "x one whole measure");
        for (int kind : {OneWord, Words}) {
            const double* base = find("BM_WrapText", kind, sizes.front());
            for (long size : sizes) {
                const double* layout = find("BM_WrapText", kind, size);
                const double* measure = find("BM_MeasureWholeText", kind, size);
                if (!layout || !base || !measure)
                    continue;
                std::printf("%-9s %9ld %12.2f %16.1f %22.1f\n", kindNames[kind], size, *layout, *layout / *base,
                            *layout / *measure);
            }
        }
    }

private:
    const double* find(const char* name, int kind, long size) const
    {
        auto found = m_milliseconds.find(std::string(name) + "/" + std::to_string(kind) + "/" + std::to_string(size));
        return found == m_milliseconds.end() ? nullptr : &found->second;
    }

    std::map<std::string, double> m_milliseconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
