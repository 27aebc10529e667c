#pragma once
// Calls scheduled by name: "run operation `name` on `target` in t seconds".
// The runtime holds one and processes it in step 5 of each frame; callers
// use Runtime::invoke or Component::invoke.
//
// The name is looked up (Component::runOperation) only when the call is due.
// An unknown name, or a target destroyed before the call is due, runs
// nothing and writes a debug line. A call scheduled while step 5 runs waits
// for the next frame's step 5, even with a delay of 0. Due calls run in the
// order of their due time, then in the order they were scheduled.

#include "platform/runtime/WeakRef.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace platform {

class Clock;
class Component;

class NamedCalls {
public:
    explicit NamedCalls(const Clock& clock) : m_clock(clock) {}

    void schedule(Component& target, std::string name, double delaySeconds);
    void cancel(const Component& target);
    void cancel(const Component& target, std::string_view name);
    bool isPending(const Component& target, std::string_view name) const;
    std::size_t pendingCount() const;

    // Step 5: runs every call that is due.
    void runDue();

private:
    struct Call {
        WeakRef<Component> target;
        const std::type_info* targetType = nullptr; // names a target that is gone
        std::string name;
        double dueTime = 0.0;
        std::uint64_t order = 0;
        std::uint64_t pass = 0; // the first processing that may run it
        bool cancelled = false;
    };

    static bool matches(const Call& call, const Component& target);
    void takeDueCalls(std::uint64_t pass);

    const Clock& m_clock;
    std::vector<Call> m_waiting;
    std::vector<Call> m_running; // the batch step 5 is running now
    std::uint64_t m_nextOrder = 0;
    std::uint64_t m_pass = 0;
};

} // namespace platform
