/*
 * Ends a request once, the first ending winning, and hands the result to the waiting continuations
 * either on the spot or through the runtime.
 */
#include "platform/auth/AuthTaskState.h"

#include "platform/runtime/Runtime.h"

#include <utility>

namespace platform {

void AuthTaskState::finish(AuthResult ending)
{
    if (done)
        return;
    done = true;
    result = std::move(ending);
    // A continuation may add another one, which then runs at once.
    std::vector<Waiting> ready = std::move(waiting);
    waiting.clear();
    for (Waiting& next : ready)
        if (next.mayRun())
            next.then(result);
}

void AuthTaskState::finishLater(AuthResult ending)
{
    if (done)
        return;
    done = true;
    result = std::move(ending);
    std::vector<Waiting> ready = std::move(waiting);
    waiting.clear();
    Runtime* runtime = Runtime::current();
    // Without a runtime the continuations are dropped, though the result stays readable.
    if (!runtime || ready.empty())
        return;
    // The posted step owns the continuations and a copy of the result, so it doesn't need this
    // state to live on; owners are checked only when it runs.
    runtime->post([ready = std::move(ready), ended = result]() mutable {
        for (Waiting& next : ready)
            if (next.mayRun())
                next.then(ended);
    });
}

} // namespace platform
