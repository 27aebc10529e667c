#pragma once
// The days an insight page covers: from the first to the last, both
// included, in UTC, written YYYY-MM-DD. A period the editor did not choose
// is the last `defaultDays` days up to today; a chosen one must be real
// dates in order and at most `longestDays` long, so one request cannot ask
// for a chart of a million bars.

#include "platform/base/Result.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server::console {

class InsightPeriod {
public:
    struct Limits {
        int defaultDays = 30;
        int longestDays = 366;
    };

    // `from` and `to` as the editor sent them (empty: not chosen); `today`
    // in Unix seconds.
    static platform::Result<InsightPeriod> choose(std::string_view from, std::string_view to, std::int64_t today,
                                                  const Limits& limits);

    static std::optional<std::chrono::sys_days> parseDay(std::string_view text);
    static std::string dayText(std::chrono::sys_days day);
    // The day of a Unix time, in UTC.
    static std::chrono::sys_days dayOf(std::int64_t unixSeconds);

    std::string firstText() const { return dayText(m_first); }
    std::string lastText() const { return dayText(m_last); }
    // Every day of the period, in order.
    std::vector<std::string> days() const;
    int dayCount() const;
    bool contains(std::string_view day) const;

private:
    InsightPeriod(std::chrono::sys_days first, std::chrono::sys_days last) : m_first(first), m_last(last) {}

    std::chrono::sys_days m_first;
    std::chrono::sys_days m_last;
};

} // namespace server::console
