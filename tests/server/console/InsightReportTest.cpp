// The insight page's figures from the stores' rows.

#include "server/console/InsightReport.h"

#include <gtest/gtest.h>

namespace {

using server::UserStore;
using server::console::InsightPeriod;
using server::console::InsightReport;

// One row for each ingredient and day, with no row for January 2. By ingredient this makes Brisket
// 1 + 4 = 5, Salt 2 + 1 = 3 and Apple 1; by day, 3 on January 1 and 1 + 4 + 1 = 6 on January 3.
// Both tests below rest on these sums, so a changed row changes their numbers.
const std::vector<UserStore::DayCount> counts = {
    {101, "Salt", "2027-01-01", 2}, {305, "Brisket", "2027-01-01", 1}, {101, "Salt", "2027-01-03", 1},
    {305, "Brisket", "2027-01-03", 4}, {7, "Apple", "2027-01-03", 1}};

// Salt comes first in the rows but second in the totals, so the order must come from the sums and
// not from the input.
TEST(InsightReport, TotalsPerIngredientComeMostAddedFirstThenByName)
{
    const auto totals = InsightReport::ingredientTotals(counts);
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_EQ(totals[0].name, "Brisket");
    EXPECT_EQ(totals[0].added, 5);
    EXPECT_EQ(totals[1].item, 101);
    EXPECT_EQ(totals[1].added, 3);
    EXPECT_EQ(totals[2].name, "Apple");
    EXPECT_EQ(totals[2].added, 1);
}

TEST(InsightReport, EveryDayOfThePeriodHasABarAndDaysWithoutCountsAreZero)
{
    // The period opens a day before the first row, which gives one empty day at the edge and one
    // in the middle. Both ends are named, so the 0 passed as today does not move them.
    auto period = InsightPeriod::choose("2026-12-31", "2027-01-03", 0, {});
    ASSERT_TRUE(period);
    const auto days = InsightReport::perDay(counts, *period);
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(days[0].day, "2026-12-31");
    EXPECT_EQ(days[0].count, 0);
    EXPECT_EQ(days[1].count, 3);
    EXPECT_EQ(days[2].count, 0);
    EXPECT_EQ(days[3].day, "2027-01-03");
    EXPECT_EQ(days[3].count, 6);
}

TEST(InsightReport, SurveysAreCountedPerStarAndAveragedOverThoseThatRated)
{
    // After the user and the comment come the ratings for recipes, shopping list, ease of use,
    // layout and price, then the day it was saved. The empty day makes u2 undated, yet the answer
    // still counts in every figure.
    const std::vector<UserStore::DatedSurvey> answers = {{{"u1", "Great ribs", 5, 0, 3, 1, 2}, "2027-01-01"},
                                                         {{"u2", "", 3, 0, 9, -1, 2}, ""},
                                                         {{"u3", "=cmd()", 4, 2, 3, 1, 2}, "2027-01-02"}};
    const auto summary = InsightReport::surveys(answers);
    EXPECT_EQ(summary.answers, 3);
    EXPECT_EQ(summary.undated, 1);
    ASSERT_EQ(summary.aspects.size(), 5u);
    const auto& recipes = summary.aspects[0];
    EXPECT_EQ(recipes.name, "recipes");
    EXPECT_EQ(recipes.rated, 3);
    EXPECT_DOUBLE_EQ(recipes.average, 4.0);
    const auto& shopping = summary.aspects[1];
    // The shopping list got 0, 0 and 2. A zero means not rated, so the average is 2 / 1 = 2.0 and
    // not 2 / 3.
    EXPECT_EQ(shopping.stars[0], 2);
    EXPECT_EQ(shopping.rated, 1);
    EXPECT_DOUBLE_EQ(shopping.average, 2.0);
    EXPECT_EQ(summary.aspects[2].stars[5], 1) << "9 stars counts as the most there are";
    EXPECT_EQ(summary.aspects[3].stars[0], 1) << "-1 counts as not rated";
    // u2 left no comment, and empty ones are not listed.
    ASSERT_EQ(summary.comments.size(), 2u);
    EXPECT_EQ(summary.comments[0], std::make_pair(std::string("u1"), std::string("Great ribs")));
}

TEST(InsightReport, TheCsvTablesHoldTheRowsWithReaderTextMadeInert)
{
    EXPECT_EQ(InsightReport::ingredientsCsv({{101, "Salt, coarse", "2027-01-01", 2}}).text(),
              "day,item,ingredient,added\r\n2027-01-01,101,\"Salt, coarse\",2\r\n");
    EXPECT_EQ(InsightReport::daysCsv({{"2027-01-01", 0}, {"2027-01-02", 4}}, "visits").text(),
              "day,visits\r\n2027-01-01,0\r\n2027-01-02,4\r\n");
    // The comment is the second value of the survey but the last column of the table, and the day
    // moves to the front; a new rating has to fit both orders.
    EXPECT_EQ(InsightReport::surveysCsv({{{"u3", "=cmd()", 4, 2, 3, 1, 2}, "2027-01-02"}}).text(),
              "saved,userid,recipes,shoppinglist,easeofuse,layout,price,comment\r\n"
              "2027-01-02,u3,4,2,3,1,2,'=cmd()\r\n");
    EXPECT_EQ(InsightReport::devicesCsv({{"BZY_ANDROID", 3}, {"Quinby_Testing", 1}}).text(),
              "topic,devices\r\nBZY_ANDROID,3\r\nQuinby_Testing,1\r\n");
}

} // namespace
