#pragma once
// Runs the step sequences of all components (internal to the runtime; use
// Component::startSequence). Sequences resume in the order they started.

#include "platform/runtime/Sequence.h"
#include "platform/runtime/SequenceTask.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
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
    // Sequences the sequence steps have looked at, for tests.
    std::uint64_t examinedCount() const { return m_examined; }

    // Used by the waits in Sequence.cpp.
    const Clock& clock() const { return m_clock; }
    std::int64_t endOfFramePass() const { return m_endOfFramePass; }
    void noteEndOfFrameWait() { m_endOfFrameWaited = m_endOfFramePass; }
    // A sequence began waiting for a Signal; one was raised.
    void park(detail::SequenceTask& task);
    void wake(detail::SequenceTask& task);

private:
    void resume(detail::SequenceTask& task);
    void stop(detail::SequenceTask& task);
    void finish(detail::SequenceTask& task);
    bool isDue(detail::SequenceTask& task);
    static void forget(Component& owner, detail::SequenceTask& task);

    void setAsideParked();
    void putBackWoken();

    const Clock& m_clock;
    // In starting order. The sequences waiting for a Signal are kept apart,
    // so the frame loop does not walk them.
    std::vector<std::unique_ptr<detail::SequenceTask>> m_tasks;
    std::unordered_map<detail::SequenceTask*, std::unique_ptr<detail::SequenceTask>> m_parked;
    std::vector<detail::SequenceTask*> m_woken;
    bool m_newlyParked = false;
    bool m_parkedFinished = false;
    std::uint64_t m_nextOrder = 0;
    std::uint64_t m_examined = 0;
    std::int64_t m_endOfFramePass = 0;
    // The pass the last end-of-frame wait is for: a frame nobody waits the
    // end of does not look at every sequence.
    std::int64_t m_endOfFrameWaited = -1;
};

} // namespace platform
