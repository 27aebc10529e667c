/*
 * Checks how frame times are condensed into percentiles, a maximum and a count of frames over the
 * 16.7 ms budget, and how a recorder writes them out. The statistics are tested first with plain
 * numbers. The recorder is then fed one frame, finished, and its file compared as a whole with the
 * lines that finish returned.
 */
#include "shell/FrameStatistics.h"
#include "shell/FrameStatsRecorder.h"

#include "platform/files/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace brazzly::shell {
namespace {

using std::chrono::microseconds;

// 1 ms to 100 ms, added out of order: the ranks are plain to read.
FrameStatistics oneToHundredMilliseconds()
{
    FrameStatistics statistics;
    // 37 and 100 share no factor, so the steps reach every value from 1 to 100 once, in the order
    // 1, 38, 75, 12 and so on.
    for (int i = 0; i < 100; ++i)
        statistics.add(std::chrono::milliseconds((i * 37) % 100 + 1));
    return statistics;
}

TEST(FrameStatistics, PercentilesAreNearestRankOfTheSortedFrames)
{
    FrameStatistics::Summary summary = oneToHundredMilliseconds().summary();
    EXPECT_EQ(summary.frames, 100u);
    EXPECT_EQ(summary.p50, std::chrono::milliseconds(50));
    EXPECT_EQ(summary.p95, std::chrono::milliseconds(95));
    EXPECT_EQ(summary.p99, std::chrono::milliseconds(99));
    EXPECT_EQ(summary.max, std::chrono::milliseconds(100));
    // 17 ms to 100 ms are over 16.7 ms.
    EXPECT_EQ(summary.overBudget, 84u);
}

TEST(FrameStatistics, FewFramesRankUpwardsAndTheBudgetIsExclusive)
{
    struct Case {
        std::vector<int> microseconds;
        long p50, p95, p99;
        std::size_t over;
    };
    // The rank is the share times the number of frames, rounded up. For three frames p50 is rank
    // 1.5, so the 2nd, 200, and p95 is rank 2.85, so the 3rd, 300. No frames give zeros, and a
    // frame of exactly 16700 us is still within the budget.
    const Case cases[] = {
        {{}, 0, 0, 0, 0},
        {{16700}, 16700, 16700, 16700, 0},
        {{16701, 100}, 100, 16701, 16701, 1},
        {{300, 100, 200}, 200, 300, 300, 0},
        {{10, 20, 30, 40}, 20, 40, 40, 0},
    };
    for (const Case& c : cases) {
        FrameStatistics statistics;
        for (int us : c.microseconds)
            statistics.add(microseconds(us));
        FrameStatistics::Summary summary = statistics.summary();
        SCOPED_TRACE(::testing::PrintToString(c.microseconds));
        EXPECT_EQ(summary.frames, c.microseconds.size());
        EXPECT_EQ(summary.p50, microseconds(c.p50));
        EXPECT_EQ(summary.p95, microseconds(c.p95));
        EXPECT_EQ(summary.p99, microseconds(c.p99));
        EXPECT_EQ(summary.overBudget, c.over);
    }
}

TEST(FrameStatistics, DescribesItsSummaryInMilliseconds)
{
    EXPECT_EQ(oneToHundredMilliseconds().describe(),
              "100 frames, p50 50.00 ms, p95 95.00 ms, p99 99.00 ms, max 100.00 ms, 84 over 16.7 ms");
}

TEST(FrameStatsRecorder, WritesALinePerFrameAndTheTwoSummaries)
{
    // The process id keeps test runs that share the temporary folder from writing to the same
    // file.
    std::string path = (std::filesystem::temp_directory_path()
                        / ("brazzly-frame-stats-" + std::to_string(::getpid()) + ".txt"))
                           .string();
    auto recorder = FrameStatsRecorder::open(path);
    ASSERT_TRUE(recorder.ok()) << recorder.errorText();
    platform::FrameTiming timing;
    timing.frame = 7;
    // Steps and layout make 17.5 ms, already over 16.7 ms, and the render brings the whole frame
    // to 19.5 ms, so each summary counts one frame over.
    timing.steps = microseconds(1500);
    timing.layout = microseconds(16000);
    timing.render = microseconds(2000);
    timing.total = microseconds(19500);
    (*recorder)->record(timing);

    std::vector<std::string> lines = (*recorder)->finish();
    ASSERT_EQ(lines.size(), 2u);
    // Steps + layout is over the budget; the render alone is not counted there.
    EXPECT_EQ(lines[0], "app work (steps + layout): 1 frames, p50 17.50 ms, p95 17.50 ms, p99 17.50 ms, "
                        "max 17.50 ms, 1 over 16.7 ms");
    EXPECT_EQ(lines[1], "whole frame: 1 frames, p50 19.50 ms, p95 19.50 ms, p99 19.50 ms, max 19.50 ms, "
                        "1 over 16.7 ms");
    // Read only after finish, which adds the two summary lines to the file.
    auto text = platform::readFileText(path);
    // Removed before the checks, because a failing ASSERT leaves the test at once and the file
    // would stay behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "# frame steps_us layout_us render_us total_us\n"
                     "7 1500 16000 2000 19500\n"
                     "# " + lines[0] + "\n# " + lines[1] + "\n");
}

TEST(FrameStatsRecorder, AFileThatCannotBeMadeIsAnError)
{
    auto recorder = FrameStatsRecorder::open("/nonexistent-folder/frames.txt");
    ASSERT_FALSE(recorder.ok());
    // The message has to name the path, so that whoever chose it can see which file failed.
    EXPECT_NE(recorder.errorText().find("/nonexistent-folder/frames.txt"), std::string::npos);
}

} // namespace
} // namespace brazzly::shell
