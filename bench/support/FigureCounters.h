#pragma once
// How a benchmark hands a figure to bench/ratios.sh: counters on its
// Google Benchmark entry, read back from the JSON output.
//
//   measured  the figure (in `unit`, the entry's label)
//   baseline  the same work done the plain way in the same run, when there is one
//   ratio     measured / baseline
//   goal      the most the ratio (or, without a baseline, the figure) may be
//
// A figure without a goal is only reported.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

namespace brazzly::bench {

void reportRatio(benchmark::State& state, double measured, double baseline, std::optional<double> goal,
                 const std::string& unit);
void reportFigure(benchmark::State& state, double measured, std::optional<double> goal, const std::string& unit);

// The median of the samples (0 when there are none).
double median(std::vector<double> samples);

} // namespace brazzly::bench
