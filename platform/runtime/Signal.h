#pragma once
// A wait that costs the frame loop nothing until it is raised. A sequence
// that awaits a Signal is set aside: the sequence step does not look at it
// each frame, as it looks at a condition. raise() puts it back; it goes on
// in the first sequence step after the frame in which it was raised ends
// (the sequence step of the next frame when raised in a later step).
//
//     platform::Signal near;             // copies share one state
//     watcher.wakeWhenNear(near);        // keeps a copy, raises it later
//     co_await near;
//
// Raise it on the main thread only. Stopping the waiting sequence (its
// owner stopped, deactivated or destroyed) ends the wait as with any other.

#include "platform/runtime/Sequence.h"

#include <memory>

namespace platform {

namespace detail {

struct SequenceTask;

struct SignalState {
    bool raised = false;
    SequenceTask* parked = nullptr; // the sequence waiting, while it waits
};

void waitSignal(SequenceHandle waiting, const std::shared_ptr<SignalState>& state);

} // namespace detail

class Signal {
public:
    Signal() : m_state(std::make_shared<detail::SignalState>()) {}

    void raise();
    bool isRaised() const { return m_state->raised; }
    // Copies of this Signal that still exist, this one included.
    long holders() const { return m_state.use_count(); }

    struct Wait {
        std::shared_ptr<detail::SignalState> state;
        bool await_ready() const noexcept { return state->raised; }
        void await_suspend(detail::SequenceHandle waiting) const { detail::waitSignal(waiting, state); }
        void await_resume() const noexcept {}
    };
    Wait operator co_await() const { return Wait{m_state}; }

private:
    std::shared_ptr<detail::SignalState> m_state;
};

} // namespace platform
