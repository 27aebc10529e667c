/*
 * Latches a signal and wakes the sequence parked on it, if any.
 */
#include "platform/runtime/Signal.h"

#include "platform/runtime/SequenceRunner.h"
#include "platform/runtime/SequenceTask.h"

#include <utility>

namespace platform {

void Signal::raise()
{
    if (m_state->raised)
        return;
    m_state->raised = true;
    // Empties the slot before wake(), so no stale task pointer stays behind.
    if (detail::SequenceTask* task = std::exchange(m_state->parked, nullptr))
        task->runner->wake(*task);
}

} // namespace platform
