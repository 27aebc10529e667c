#pragma once
// The runner's record of one running sequence (internal to the runtime).

#include "platform/runtime/Sequence.h"
#include "platform/runtime/Signal.h"

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class Component;
class SequenceRunner;

namespace detail {

enum class WaitKind {
    None, // running, or about to run its first step
    NextFrame,
    EndOfFrame,
    Seconds,
    Condition,
    WorkDone, // a job on the worker pool
    Parked,   // a Signal not yet raised: set aside, not looked at
    Signalled, // its Signal was raised: goes on in the next sequence step
};

struct WorkState;

struct SequenceTask {
    SequenceHandle root;            // the started coroutine; owns the nested ones
    std::coroutine_handle<> current; // the innermost coroutine, where it waits
    Component* owner = nullptr;     // null once stopped
    SequenceRunner* runner = nullptr;

    WaitKind wait = WaitKind::None;
    std::int64_t ticket = 0;        // frame or end-of-frame pass it was awaited in
    double wakeTime = 0.0;
    const std::function<bool()>* condition = nullptr; // lives in the waiting frame
    const WorkState* work = nullptr;                   // held by the waiting frame
    std::shared_ptr<SignalState> signal;               // while it waits for one
    std::uint64_t order = 0; // when it started: the runner keeps this order

    bool running = false;  // inside resume(); must not be freed now
    bool stopped = false;  // never resumes again
    bool finished = false; // coroutine frame freed; the record goes at the next sweep
};

} // namespace detail
} // namespace platform
