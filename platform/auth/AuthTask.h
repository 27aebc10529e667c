#pragma once
// The handle of one account request, as every AuthClient operation returns
// it. The request runs whether or not anyone keeps the handle; the handle
// only lets its caller hear how it ended, in either of two ways.
//
// With a continuation, run on the main thread when the request ends (at
// once if it has ended already):
//
//     auth.signIn(email, password).continueWith(*this, [this](const AuthResult& result) {
//         if (result.isFailed()) ...
//     });
//
// Tied to a component as above, the continuation is dropped if the
// component is destroyed first, so it never touches freed memory.
//
// Or awaited from a step sequence:
//
//     AuthResult result = co_await auth.signIn(email, password);
//
// A sequence stopped while it waits simply never resumes; the request still
// finishes in the client.

#include "platform/auth/AuthResult.h"
#include "platform/auth/AuthTaskState.h"
#include "platform/runtime/Sequence.h"

#include <memory>

namespace platform {

class Component;

class AuthTask {
public:
    using Continuation = AuthTaskState::Continuation;

    AuthTask() = default;
    explicit AuthTask(std::shared_ptr<AuthTaskState> state) : m_state(std::move(state)) {}

    bool isValid() const { return static_cast<bool>(m_state); }
    bool isDone() const { return m_state && m_state->done; }
    // How it ended; "cancelled" with no errors while it runs.
    const AuthResult& result() const;

    const AuthTask& continueWith(Continuation then) const;
    const AuthTask& continueWith(Component& owner, Continuation then) const;

    WaitFor<AuthResult> operator co_await() const;

private:
    void addWaiting(AuthTaskState::Waiting waiting) const;

    std::shared_ptr<AuthTaskState> m_state;
};

} // namespace platform
