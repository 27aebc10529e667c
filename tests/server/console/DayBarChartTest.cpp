// The server-made SVG bar chart: texts escaped, bars scaled to the highest.

#include "server/console/DayBarChart.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using server::console::DayBarChart;

// Reads the heights back in drawing order. `[^>]*` keeps a match within one tag, and every rect
// with a plain decimal height counts as a bar, so the tests that compare the number of bars with
// the number of days rely on the chart drawing no other such rect.
std::vector<double> barHeights(const std::string& svg)
{
    std::vector<double> heights;
    const std::regex bar(R"re(<rect [^>]*height="([0-9.]+)")re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), bar); it != std::sregex_iterator(); ++it)
        heights.push_back(std::stod((*it)[1]));
    return heights;
}

// The title lands both in an element and in a quoted attribute, so the quotes need escaping as
// well as the angle brackets and the ampersand.
TEST(DayBarChart, EscapesTheTitleEverywhereItAppears)
{
    const std::string svg = DayBarChart::svg("<script>alert('x')</script> & \"Ribs\"", {{"2027-01-02", 3}}, {});
    EXPECT_EQ(svg.find("<script>"), std::string::npos);
    EXPECT_EQ(svg.find("'x'"), std::string::npos);
    EXPECT_NE(svg.find("<title>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;Ribs&quot;</title>"),
              std::string::npos);
    EXPECT_NE(svg.find("aria-label=\"&lt;script&gt;"), std::string::npos);
    // A control character becomes a space. The literal is split because a hex escape takes in
    // every hex digit after it: unsplit, the b would join it and give the single character 0x1b.
    EXPECT_EQ(DayBarChart::escaped("a\x01" "b"), "a b");
}

TEST(DayBarChart, ScalesEveryBarToTheHighestCount)
{
    const std::string svg =
        DayBarChart::svg("Added", {{"2027-01-01", 0}, {"2027-01-02", 5}, {"2027-01-03", 10}}, {720, 240});
    const auto heights = barHeights(svg);
    ASSERT_EQ(heights.size(), 3u);
    EXPECT_EQ(heights[0], 0);
    // Without this floor a chart of three flat bars would also pass the half-height check below.
    EXPECT_GT(heights[2], 100);
    // 5 is half of 10, so the middle bar is half as high; the tolerance leaves room for heights
    // rounded when printed.
    EXPECT_NEAR(heights[1], heights[2] / 2, 0.1);
    EXPECT_NE(svg.find("<title>2027-01-03: 10</title>"), std::string::npos);
    EXPECT_NE(svg.find(">10</text>"), std::string::npos) << "the scale names the highest count";
}

// With a highest count of zero there is nothing to scale by; the heights must still come out as 0.
// A chart without bars passes too, as the inner loop then has nothing to check.
TEST(DayBarChart, AllZeroOrNoDaysDrawsNoBarsHigherThanNothing)
{
    for (const auto& heights : {barHeights(DayBarChart::svg("t", {{"2027-01-01", 0}, {"2027-01-02", 0}}, {})),
                                barHeights(DayBarChart::svg("t", {}, {}))}) {
        for (double height : heights)
            EXPECT_EQ(height, 0);
    }
}

TEST(DayBarChart, LabelsAtMostEightDaysSoTheyNeverOverlap)
{
    std::vector<DayBarChart::Day> days;
    for (int i = 1; i <= 31; ++i)
        days.push_back({"2027-01-" + std::string(i < 10 ? "0" : "") + std::to_string(i), i});
    const std::string svg = DayBarChart::svg("January", days, {});
    std::size_t labels = 0;
    // A day label is known by its font size being the last attribute of its tag; changing the size
    // or the order of attributes in the chart means changing this pattern.
    const std::regex label(R"(font-size="10">)");
    labels = std::distance(std::sregex_iterator(svg.begin(), svg.end(), label), std::sregex_iterator());
    // For 31 days, a label on every fourth day gives 8 and on every fifth gives 7; both fit the
    // bounds. The days without a label keep their bars.
    EXPECT_LE(labels, 8u);
    EXPECT_GE(labels, 7u);
    EXPECT_EQ(barHeights(svg).size(), 31u);
}

} // namespace
