#pragma once
// A benchmark program's main that prints, after Google Benchmark's usual
// table, how many times its baseline each measured case took. Baseline and
// case run in the same program, one after the other, so the ratio holds
// whatever the machine.
//
//     BENCHMARK(BM_Baseline);
//     BENCHMARK(BM_Case);
//     BRAZZLY_BENCH_MAIN_WITH_RATIOS({{"BM_Case", "BM_Baseline"}})

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class BaselineRatioReporter : public benchmark::ConsoleReporter {
public:
    // Each pair: a case's name, then its baseline's name.
    explicit BaselineRatioReporter(std::vector<std::pair<std::string, std::string>> pairs) : m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                m_realTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [measured, baseline] : m_pairs) {
            auto found = m_realTimes.find(measured);
            auto base = m_realTimes.find(baseline);
            if (found == m_realTimes.end() || base == m_realTimes.end() || base->second <= 0)
                continue;
            std::printf("ratio %s / %s = %.2f\n", measured.c_str(), baseline.c_str(), found->second / base->second);
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
    std::map<std::string, double> m_realTimes;
};

inline int runWithRatios(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BaselineRatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench

#define BRAZZLY_BENCH_MAIN_WITH_RATIOS(...) \
    int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, __VA_ARGS__); }
