#pragma once
// How long the last frame's work took, split the way the frame is: the app's
// steps (input, component steps, pollers and sequences, named calls, the
// end-of-frame sequences and screen loads), the layout pass and the render
// pass. Measured on a monotonic clock around the work only, so time spent
// waiting between frames never counts.

#include <chrono>
#include <cstdint>

namespace platform {

struct FrameTiming {
    std::int64_t frame = 0; // 1 for the first frame the runtime ran
    std::chrono::nanoseconds steps{0};
    std::chrono::nanoseconds layout{0};
    std::chrono::nanoseconds render{0};
    std::chrono::nanoseconds total{0};

    // What the app itself asked of the frame, drawing aside.
    std::chrono::nanoseconds appWork() const { return steps + layout; }
};

// Where the frame loop reads the time; tests put a clock of their own here.
using FrameTimeSource = std::chrono::nanoseconds (*)();

inline std::chrono::nanoseconds monotonicNow()
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

} // namespace platform
