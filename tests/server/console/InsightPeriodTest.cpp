// The period of the insight page: both ends included, real dates only,
// bounded in length.

#include "server/console/InsightPeriod.h"

#include <gtest/gtest.h>

namespace {

using server::console::InsightPeriod;

// 2027-01-03 12:00 UTC.
constexpr std::int64_t today = 1798977600;

// Counting today, seven days reach back six: from January 3 to December 28, across the turn of the
// year. Index 4 is therefore January 1.
TEST(InsightPeriod, UnchosenIsTheLastDaysUpToTodayBothIncluded)
{
    auto period = InsightPeriod::choose("", "", today, {.defaultDays = 7, .longestDays = 366});
    ASSERT_TRUE(period) << period.errorText();
    EXPECT_EQ(period->firstText(), "2026-12-28");
    EXPECT_EQ(period->lastText(), "2027-01-03");
    EXPECT_EQ(period->dayCount(), 7);
    const auto days = period->days();
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days.front(), "2026-12-28");
    EXPECT_EQ(days[4], "2027-01-01");
    EXPECT_EQ(days.back(), "2027-01-03");
}

// Both ends belong to the period, so February 28 to March 1 is three days in a leap year. Text
// that is no date is simply not contained.
TEST(InsightPeriod, ContainsItsFirstAndLastDayAndNothingAround)
{
    auto period = InsightPeriod::choose("2024-02-28", "2024-03-01", today, {});
    ASSERT_TRUE(period);
    EXPECT_EQ(period->dayCount(), 3) << "2024 is a leap year";
    EXPECT_TRUE(period->contains("2024-02-28"));
    EXPECT_TRUE(period->contains("2024-02-29"));
    EXPECT_TRUE(period->contains("2024-03-01"));
    EXPECT_FALSE(period->contains("2024-02-27"));
    EXPECT_FALSE(period->contains("2024-03-02"));
    EXPECT_FALSE(period->contains("garbage"));
}

TEST(InsightPeriod, ALengthOfExactlyTheLongestIsAllowedAndOneMoreIsNot)
{
    // The length counts both ends: January 1 to 10 is 10 days although the dates lie 9 apart. The
    // default of 30 plays no part, as each period here names its ends.
    const InsightPeriod::Limits limits{.defaultDays = 30, .longestDays = 10};
    EXPECT_TRUE(InsightPeriod::choose("2027-01-01", "2027-01-10", today, limits));
    EXPECT_FALSE(InsightPeriod::choose("2027-01-01", "2027-01-11", today, limits));
    EXPECT_TRUE(InsightPeriod::choose("2027-01-05", "2027-01-05", today, limits)) << "one day";
}

// Each pair breaks one rule: a day or month that does not exist (2027 has no February 29), missing
// zeros, other separators, a stray letter or space, or ends in the wrong order. A single empty end
// is refused as well; only two empty ones mean an unchosen period.
TEST(InsightPeriod, RefusesWhatIsNotTwoRealDatesInOrder)
{
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"2027-02-29", "2027-03-01"}, {"2027-01-32", "2027-02-01"}, {"2027-13-01", "2027-13-02"},
             {"2027-1-1", "2027-01-02"}, {"2027/01/01", "2027-01-02"}, {"2027-01-01", ""},
             {"", "2027-01-01"}, {"2027-01-0x", "2027-01-05"}, {"2027-01-05", "2027-01-04"},
             {" 2027-01-01", "2027-01-02"}}) {
        EXPECT_FALSE(InsightPeriod::choose(from, to, today, {})) << from << " .. " << to;
    }
}

// Second 86399 is the last of the first day and 86400 opens the next, so a day changes exactly at
// UTC midnight, not by local time.
TEST(InsightPeriod, DaysOfUnixTimesAreUtc)
{
    EXPECT_EQ(InsightPeriod::dayText(InsightPeriod::dayOf(today)), "2027-01-03");
    EXPECT_EQ(InsightPeriod::dayText(InsightPeriod::dayOf(0)), "1970-01-01");
    EXPECT_EQ(InsightPeriod::dayText(InsightPeriod::dayOf(86399)), "1970-01-01");
    EXPECT_EQ(InsightPeriod::dayText(InsightPeriod::dayOf(86400)), "1970-01-02");
}

} // namespace
