#pragma once
// The state an account request shares between the client that runs it and
// the AuthTask handles that wait for it. Main thread only.

#include "platform/auth/AuthResult.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/WeakRef.h"

#include <functional>
#include <vector>

namespace platform {

struct AuthTaskState {
    using Continuation = std::function<void(const AuthResult&)>;

    struct Waiting {
        Continuation then;
        // Set for continuations tied to a component: they run only while
        // it lives.
        bool owned = false;
        WeakRef<Component> owner;

        bool mayRun() const { return !owned || owner.isAlive(); }
    };

    bool done = false;
    AuthResult result;
    std::vector<Waiting> waiting;

    // Ends the request and runs its continuations now, in the order given.
    void finish(AuthResult ending);
    // Ends the request now and runs its continuations in the runtime's next
    // frame: for ends that happen while the client is being taken down,
    // where running the app's code on the spot would be unsafe.
    void finishLater(AuthResult ending);
};

} // namespace platform
