/*
 * Collects frame durations and turns them into percentiles, a maximum and a line of text.
 * Over-budget frames are counted as they arrive, while the percentiles are worked out anew from
 * all stored durations on each summary.
 */
#include "shell/FrameStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace brazzly::shell {

namespace {

std::string milliseconds(FrameStatistics::Duration duration)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", std::chrono::duration<double, std::milli>(duration).count());
    return text;
}

std::string budgetText(FrameStatistics::Duration budget)
{
    char text[32];
    // %g drops trailing zeros, so the budget reads "16.7 ms" where %.2f would give "16.70 ms".
    std::snprintf(text, sizeof text, "%g ms", std::chrono::duration<double, std::milli>(budget).count());
    return text;
}

} // namespace

void FrameStatistics::add(Duration duration)
{
    m_durations.push_back(duration);
    // A frame of exactly the budget is not over it.
    if (duration > m_budget)
        ++m_overBudget;
}

FrameStatistics::Duration FrameStatistics::percentile(const std::vector<Duration>& sorted, double p)
{
    if (sorted.empty())
        return Duration{0};
    // For 10 durations, p95 gives ceil(9.5) = 10, the last one, and p50 gives rank 5, index 4. The
    // clamp keeps the index in range when p is 0 or above 100.
    auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    rank = std::clamp<std::size_t>(rank, 1, sorted.size());
    return sorted[rank - 1];
}

FrameStatistics::Summary FrameStatistics::summary() const
{
    Summary summary;
    summary.frames = m_durations.size();
    summary.overBudget = m_overBudget;
    if (m_durations.empty())
        return summary;
    // Sorting a copy leaves the durations in the order they were added.
    std::vector<Duration> sorted = m_durations;
    std::sort(sorted.begin(), sorted.end());
    summary.p50 = percentile(sorted, 50);
    summary.p95 = percentile(sorted, 95);
    summary.p99 = percentile(sorted, 99);
    summary.max = sorted.back();
    return summary;
}

std::string FrameStatistics::describe() const
{
    Summary s = summary();
    return std::to_string(s.frames) + " frames, p50 " + milliseconds(s.p50) + ", p95 " + milliseconds(s.p95)
        + ", p99 " + milliseconds(s.p99) + ", max " + milliseconds(s.max) + ", " + std::to_string(s.overBudget)
        + " over " + budgetText(m_budget);
}

} // namespace brazzly::shell
