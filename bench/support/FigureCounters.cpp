/*
 * Stores a benchmark's figures as counters and its unit as the label on the Google Benchmark
 * state, and offers the median to boil samples down to one such figure. The ratio table reads the
 * same counter names back, so a name changed here must change there too.
 */
#include "bench/support/FigureCounters.h"

#include <algorithm>

namespace brazzly::bench {

void reportRatio(benchmark::State& state, double measured, double baseline, std::optional<double> goal,
                 const std::string& unit)
{
    state.counters["measured"] = measured;
    state.counters["baseline"] = baseline;
    // A baseline of 0 or less gives a ratio of 0 instead of a division by zero.
    state.counters["ratio"] = baseline > 0 ? measured / baseline : 0;
    // Without a goal the counter is left out altogether, which the table shows as "reported".
    if (goal)
        state.counters["goal"] = *goal;
    state.SetLabel(unit);
}

void reportFigure(benchmark::State& state, double measured, std::optional<double> goal, const std::string& unit)
{
    state.counters["measured"] = measured;
    if (goal)
        state.counters["goal"] = *goal;
    state.SetLabel(unit);
}

// Takes the samples by value because nth_element reorders them.
double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::size_t middle = samples.size() / 2;
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(middle), samples.end());
    double upper = samples[middle];
    if (samples.size() % 2 == 1)
        return upper;
    // nth_element leaves nothing larger than the upper middle in front of it, so the greatest
    // value there is the lower middle: {9, 1, 4, 2} has 4 and 2, giving 3.
    double lower = *std::max_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(middle));
    return (lower + upper) / 2;
}

} // namespace brazzly::bench
