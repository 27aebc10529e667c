#pragma once
// Frame durations gathered over a run, summed up the way frame pacing is
// judged: the median, the slow tail (95th and 99th percentiles), the
// slowest frame, and how many frames went over the budget of one frame at
// 60 frames a second.
//
// Percentiles are nearest-rank: the p-th percentile of n sorted durations
// is the one at rank ceil(p / 100 * n), so it is always a duration that was
// measured.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace brazzly::shell {

class FrameStatistics {
public:
    using Duration = std::chrono::nanoseconds;

    static constexpr Duration sixtyHertzBudget = std::chrono::microseconds(16700);

    explicit FrameStatistics(Duration budget = sixtyHertzBudget) : m_budget(budget) {}

    void add(Duration duration);

    struct Summary {
        std::size_t frames = 0;
        Duration p50{0};
        Duration p95{0};
        Duration p99{0};
        Duration max{0};
        std::size_t overBudget = 0;
    };
    // All zero when no frame was added.
    Summary summary() const;

    Duration budget() const { return m_budget; }

    // "1234 frames, p50 0.41 ms, p95 0.80 ms, p99 1.92 ms, max 12.30 ms,
    // 0 over 16.7 ms"
    std::string describe() const;

    // The nearest-rank percentile of durations already sorted, 0 < p <= 100.
    static Duration percentile(const std::vector<Duration>& sorted, double p);

private:
    Duration m_budget;
    std::vector<Duration> m_durations;
    std::size_t m_overBudget = 0;
};

} // namespace brazzly::shell
