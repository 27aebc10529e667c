#pragma once
// Runs the step sequences of all components (internal to the runtime; use
// Component::startSequence). Sequences resume in the order they started.

#include "platform/runtime/Sequence.h"
#include "platform/runtime/SequenceTask.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class Clock;
class Component;

class SequenceRunner {
public:
    explicit SequenceRunner(const Clock& clock) : m_clock(clock) {}
    ~SequenceRunner();
    SequenceRunner(const SequenceRunner&) = delete;
    SequenceRunner& operator=(const SequenceRunner&) = delete;

    // Runs the first step now; later steps run from the frame loop.
    void start(Component& owner, Sequence sequence);
    void stopAll(Component& owner);

    // Step 4: resumes sequences waiting for a frame, a time or a condition.
    void resumeReady();
    // Step 8: resumes sequences waiting for the end of the frame.
    void resumeEndOfFrame();
    // Drops the records of ended sequences; call only between steps.
    void sweep();
    // Frees every sequence still waiting; the runtime calls it as it goes.
    void stopEverything();

    std::size_t runningCount() const;

    // Used by the waits in Sequence.cpp.
    const Clock& clock() const { return m_clock; }
    std::int64_t endOfFramePass() const { return m_endOfFramePass; }
    void noteEndOfFrameWait() { m_endOfFrameWaited = m_endOfFramePass; }

private:
    void resume(detail::SequenceTask& task);
    void stop(detail::SequenceTask& task);
    void finish(detail::SequenceTask& task);
    bool isDue(detail::SequenceTask& task);
    static void forget(Component& owner, detail::SequenceTask& task);

    const Clock& m_clock;
    std::vector<std::unique_ptr<detail::SequenceTask>> m_tasks;
    std::int64_t m_endOfFramePass = 0;
    // The pass the last end-of-frame wait is for: a frame nobody waits the
    // end of does not look at every sequence.
    std::int64_t m_endOfFrameWaited = -1;
};

} // namespace platform
