// The framing of the app's debug lines, for the classes whose frames differ.

#include "platform/runtime/DebugLog.h"
#include "platform/runtime/DebugLogCapture.h"
#include "platform/runtime/LogPrefix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using ::testing::ElementsAre;

// The count must not be negative: the cast would turn it into a huge length and the string could
// not be built.
std::string dashes(int count)
{
    return std::string(static_cast<std::size_t>(count), '-');
}

struct PrefixCase {
    const char* className;
    int leading;
    int trailing;
    std::string expected;
};

class LogPrefixTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(LogPrefixTest, FramesTheMessage)
{
    const PrefixCase& c = GetParam();
    EXPECT_EQ(LogPrefix(c.className, c.leading, c.trailing).format("hello"), c.expected);
}

// The leading dashes follow the class name directly, while the message has one space on each side.
// A count of zero or below adds no dashes but keeps both spaces, so "x" with -3 and 0 gives a line
// that ends in a space.
INSTANTIATE_TEST_SUITE_P(
    Classes, LogPrefixTest,
    ::testing::Values(
        PrefixCase{"dinevoManager", 29, 30, "BZYAPP dinevoManager----------------------------- hello " + dashes(30)},
        PrefixCase{"dvDatabseManager", 30, 30, "BZYAPP dvDatabseManager------------------------------ hello " + dashes(30)},
        PrefixCase{"dvPanelRecipeDetails", 25, 30, "BZYAPP dvPanelRecipeDetails------------------------- hello " + dashes(30)},
        PrefixCase{"CLOUDMANAGER", 44, 44, "BZYAPP CLOUDMANAGER" + dashes(44) + " hello " + dashes(44)},
        PrefixCase{"Login", 29, 30, "BZYAPP Login----------------------------- hello " + dashes(30)},
        PrefixCase{"x", -3, 0, "BZYAPP x hello "}));

TEST(LogPrefixTextTest, FreeFormFrameAndWriteGoThroughTheLog)
{
    DebugLogCapture log;
    // Free-form text is used as given, without the tag or dashes that the class form adds. Only
    // the spaces around the message are the same.
    LogPrefix::fromText("[net]", "<<").write("done");
    LogPrefix("dvLocalDatabase", 30, 30).write("user stored");
    EXPECT_THAT(log.lines(), ElementsAre("[net] done <<", "BZYAPP dvLocalDatabase" + dashes(30) + " user stored " + dashes(30)));
}

// The newest capture receives the lines, and the end of its scope hands them back to the one
// before. "two" therefore reaches only the inner capture, and "three" goes to the outer one again.
// Captures have to end in the reverse of the order they began.
TEST(DebugLogTest, CapturesNestAndRestoreThePreviousSink)
{
    DebugLogCapture outer;
    debugLog("one");
    {
        DebugLogCapture inner;
        debugLog("two");
        EXPECT_THAT(inner.lines(), ElementsAre("two"));
    }
    debugLog("three");
    EXPECT_THAT(outer.lines(), ElementsAre("one", "three"));
}

TEST(DebugLogTest, LinesFromManyThreadsAreKeptWhole)
{
    DebugLogCapture log;
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([w] {
            for (int i = 0; i < 50; ++i)
                debugLog("writer " + std::to_string(w) + " line " + std::to_string(i));
        });
    // All writers must finish before the lines are read, or the count could fall short of 4 x 50 =
    // 200.
    for (auto& writer : writers)
        writer.join();
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 200u);
    // The pattern has to match the whole line, so text from two writers mixed into one line would
    // fail. The order of lines between threads is not checked, since it varies from run to run.
    for (const auto& line : lines)
        EXPECT_THAT(line, ::testing::MatchesRegex("writer [0-3] line [0-9]+"));
}

} // namespace
} // namespace platform
