#pragma once
// The runtime's virtual clock. It moves only when a frame starts, by the
// frame time the loop passes in, so tests with a fixed frame time see the
// same times on every run.

#include <cstdint>

namespace platform {

class Clock {
public:
    // Duration of the current (or, between frames, the last) frame in seconds;
    // 0 before the first frame.
    double deltaTime() const { return m_deltaTime; }

    // Seconds since the runtime was made: the sum of all frame times so far.
    double time() const { return m_time; }

    // Number of frames started so far; the first frame is frame 1.
    std::int64_t frameCount() const { return m_frameCount; }

    // Called by the runtime at the start of each frame.
    void advance(double deltaTime)
    {
        m_deltaTime = deltaTime;
        m_time += deltaTime;
        ++m_frameCount;
    }

    // Waits compare times with this much slack, so that summing frame times
    // such as 0.1 does not push a due time one frame late.
    static constexpr double tolerance = 1e-9;

    bool hasReached(double when) const { return m_time + tolerance >= when; }

private:
    double m_deltaTime = 0.0;
    double m_time = 0.0;
    std::int64_t m_frameCount = 0;
};

} // namespace platform
