/*
 * Two ways to hear how a request ended, over one shared state: continueWith queues a callback
 * through addWaiting, and co_await polls the same done flag.
 */
#include "platform/auth/AuthTask.h"

#include "platform/runtime/Component.h"

namespace platform {

const AuthResult& AuthTask::result() const
{
    static const AuthResult notDone;
    return isDone() ? m_state->result : notDone;
}

void AuthTask::addWaiting(AuthTaskState::Waiting waiting) const
{
    // On a handle without a state the continuation is dropped and never called, whereas awaiting
    // such a handle gives "cancelled" at once.
    if (!m_state || !waiting.then)
        return;
    if (m_state->done) {
        if (waiting.mayRun())
            waiting.then(m_state->result);
        return;
    }
    m_state->waiting.push_back(std::move(waiting));
}

const AuthTask& AuthTask::continueWith(Continuation then) const
{
    addWaiting({std::move(then), false, {}});
    return *this;
}

const AuthTask& AuthTask::continueWith(Component& owner, Continuation then) const
{
    addWaiting({std::move(then), true, WeakRef<Component>(owner)});
    return *this;
}

WaitFor<AuthResult> AuthTask::operator co_await() const
{
    // Both lambdas hold the state, so awaiting a temporary AuthTask works.
    auto state = m_state;
    if (!state)
        return WaitFor<AuthResult>([] { return true; }, [] { return AuthResult::cancelled(); });
    return WaitFor<AuthResult>([state] { return state->done; }, [state] { return state->result; });
}

} // namespace platform
