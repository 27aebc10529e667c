#pragma once
// Drives the real frame loop until a condition holds, with a bounded number
// of frames, as the app's loop would between two screen refreshes.

#include "platform/runtime/Runtime.h"

#include <chrono>
#include <functional>
#include <thread>

namespace platform::test {

struct FrameLoop {
    Runtime& runtime;
    double frameTime = 1.0 / 60.0;
    // A short real pause between frames gives the loopback server time to
    // answer without the test spinning.
    std::chrono::microseconds pause{500};
    int maxFrames = 4000;

    // Runs frames until done() holds after a frame; false if it never did.
    bool runUntil(const std::function<bool()>& done) const
    {
        for (int frame = 0; frame < maxFrames; ++frame) {
            runtime.frame(frameTime);
            if (done())
                return true;
            std::this_thread::sleep_for(pause);
        }
        return false;
    }

    void run(int frames) const
    {
        for (int frame = 0; frame < frames; ++frame)
            runtime.frame(frameTime);
    }
};

} // namespace platform::test
