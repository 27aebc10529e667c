/*
 * Holds a span of calendar days, both ends included, and converts days to and from YYYY-MM-DD
 * text. choose() turns request text into a period or an error, and its checks ensure that the
 * first day is not after the last. days(), dayCount() and contains() rely on that order.
 */
#include "server/console/InsightPeriod.h"

#include <cstdio>

namespace server::console {

namespace {

// Refuses signs and spaces as well as letters. It has no overflow check, which is fine for the two
// or four characters parseDay() passes; empty text would give 0.
std::optional<int> digits(std::string_view text)
{
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<std::chrono::sys_days> InsightPeriod::parseDay(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    auto year = digits(text.substr(0, 4));
    auto month = digits(text.substr(5, 2));
    auto day = digits(text.substr(8, 2));
    if (!year || !month || !day)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(unsigned(*month)),
                                           std::chrono::day(unsigned(*day))};
    // Catches dates that look right but do not exist, such as 2023-02-29 or month 13.
    if (!date.ok())
        return std::nullopt;
    return std::chrono::sys_days(date);
}

std::string InsightPeriod::dayText(std::chrono::sys_days day)
{
    const std::chrono::year_month_day date(day);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()));
    return buffer;
}

std::chrono::sys_days InsightPeriod::dayOf(std::int64_t unixSeconds)
{
    // Days are UTC days. floor rounds down before 1970 too: -1 second is 1969-12-31, where a plain
    // cast would give 1970-01-01.
    return std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds(std::chrono::seconds(unixSeconds)));
}

platform::Result<InsightPeriod> InsightPeriod::choose(std::string_view from, std::string_view to, std::int64_t today,
                                                      const Limits& limits)
{
    const std::chrono::sys_days now = dayOf(today);
    // The default needs both texts empty; with just one missing, parsing fails below. Seven
    // default days run from six days ago to today, and max keeps at least one day.
    if (from.empty() && to.empty())
        return InsightPeriod(now - std::chrono::days(std::max(1, limits.defaultDays) - 1), now);
    auto first = parseDay(from);
    auto last = parseDay(to);
    if (!first || !last)
        return platform::makeError("a period is two dates, YYYY-MM-DD");
    // Must come before the length check, which a reversed period would pass with its zero or
    // negative count.
    if (*last < *first)
        return platform::makeError("the period ends before it starts");
    // The difference leaves out one end, so 1 to 7 March is 6 + 1 = 7 days.
    if ((*last - *first).count() + 1 > limits.longestDays)
        return platform::makeError("a period is at most " + std::to_string(limits.longestDays) + " days");
    return InsightPeriod(*first, *last);
}

std::vector<std::string> InsightPeriod::days() const
{
    std::vector<std::string> all;
    all.reserve(std::size_t(dayCount()));
    for (auto day = m_first; day <= m_last; day += std::chrono::days(1))
        all.push_back(dayText(day));
    return all;
}

int InsightPeriod::dayCount() const
{
    return int((m_last - m_first).count()) + 1;
}

bool InsightPeriod::contains(std::string_view day) const
{
    // Text that is not a valid date counts as outside the period, not as an error.
    auto parsed = parseDay(day);
    return parsed && *parsed >= m_first && *parsed <= m_last;
}

} // namespace server::console
