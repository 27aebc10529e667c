// Each frame's work is timed by the part of the frame it belongs to; time
// between frames never counts.

#include "RuntimeTestSupport.h"

#include "platform/runtime/Sequence.h"

#include <gtest/gtest.h>

namespace platform::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A clock that moves only when spend is called, which makes the timings exact. It is shared by all
// tests in the file, so SetUp has to set it back to zero.
nanoseconds fakeNow{0};
nanoseconds readFakeNow() { return fakeNow; }
void spend(milliseconds duration) { fakeNow += duration; }

class FrameTimingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakeNow = nanoseconds{0};
        runtime.setFrameTimeSource(readFakeNow);
        // Layout costs 3 ms and rendering 5 ms in each frame, so a frame without other work totals
        // 8 ms.
        runtime.setLayoutPass([] { spend(milliseconds(3)); });
        runtime.setRenderPass([] { spend(milliseconds(5)); });
        // Stores a copy of each report, so earlier frames can still be checked after later ones
        // have run.
        runtime.setFrameObserver([this](const FrameTiming& timing) { seen.push_back(timing); });
    }

    Runtime runtime;
    std::vector<FrameTiming> seen;
};

// Resumes after rendering, yet its 1 ms must count as steps and not as render time.
Sequence spendAtTheEndOfEachFrame()
{
    for (;;) {
        co_await endOfFrame();
        spend(milliseconds(1));
    }
}

// The update's 2 ms and the sequence's 1 ms give 3 ms of steps. With 3 ms of layout and 5 ms of
// rendering the total is 11 ms, and appWork is steps plus layout, 6 ms.
TEST_F(FrameTimingTest, EachPartOfTheFrameGetsItsOwnTime)
{
    Probe probe;
    probe.onUpdate = [](double) { spend(milliseconds(2)); };
    // Started in the first frame's start step, the sequence already reaches the end of that frame,
    // so both frames report the same times.
    probe.onStart = [&] { probe.startSequence(spendAtTheEndOfEachFrame()); };

    runtime.frame(1.0 / 60);
    // If this time were counted, the second frame would total 111 ms instead of 11.
    spend(milliseconds(100)); // between frames: the shell waiting for the wall clock
    runtime.frame(1.0 / 60);

    ASSERT_EQ(seen.size(), 2u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].frame, static_cast<std::int64_t>(i + 1));
        // The per-frame step and the end-of-frame sequence are the app's steps.
        EXPECT_EQ(seen[i].steps, milliseconds(3));
        EXPECT_EQ(seen[i].layout, milliseconds(3));
        EXPECT_EQ(seen[i].render, milliseconds(5));
        EXPECT_EQ(seen[i].total, milliseconds(11));
        EXPECT_EQ(seen[i].appWork(), milliseconds(6));
    }
    EXPECT_EQ(runtime.lastFrameTiming().frame, 2);
    EXPECT_EQ(runtime.lastFrameTiming().total, milliseconds(11));
}

TEST_F(FrameTimingTest, AScreenLoadCountsAsTheAppsSteps)
{
    runtime.setScreenLoader([](int) { spend(milliseconds(40)); });
    // The loader has to run inside the next frame: time spent in this call would fall between
    // frames and go uncounted. Its 40 ms plus 3 and 5 make the total of 48.
    runtime.loadScreen(1);
    runtime.frame(1.0 / 60);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].steps, milliseconds(40));
    EXPECT_EQ(seen[0].total, milliseconds(48));
}

} // namespace
} // namespace platform::testing
