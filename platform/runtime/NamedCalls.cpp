/*
 * Holds calls to named operations until they fall due on the runtime's clock, then runs them on
 * their targets. schedule puts a call in m_waiting; runDue moves the due ones to m_running as one
 * sorted batch and works through it. Cancelling therefore has to look in both lists: a waiting
 * call is erased, while one in the running batch is only marked. Targets are held by weak handle,
 * so a component may be destroyed while calls to it are pending.
 */
#include "platform/runtime/NamedCalls.h"

#include "platform/runtime/Clock.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/DebugLog.h"

#include <algorithm>
#include <exception>

namespace platform {

void NamedCalls::schedule(Component& target, std::string name, double delaySeconds)
{
    Call call;
    call.target = WeakRef<Component>(target);
    // Taken now, while the target is alive, so a debug line can still name its type after it is
    // gone.
    call.targetType = &typeid(target);
    call.name = std::move(name);
    call.dueTime = m_clock.time() + delaySeconds;
    // Breaks ties between calls with equal due times, because std::sort does not keep equal
    // elements in order.
    call.order = m_nextOrder++;
    call.pass = m_pass;
    m_waiting.push_back(std::move(call));
}

bool NamedCalls::matches(const Call& call, const Component& target)
{
    // A dead handle never matches, even if a new component reuses the address.
    return call.target.isAlive() && call.target.refersTo(&target);
}

void NamedCalls::cancel(const Component& target)
{
    std::erase_if(m_waiting, [&](const Call& call) { return matches(call, target); });
    // Marked, not erased: runDue may be walking m_running and holding a reference into it.
    for (Call& call : m_running) {
        if (matches(call, target))
            call.cancelled = true;
    }
}

void NamedCalls::cancel(const Component& target, std::string_view name)
{
    std::erase_if(m_waiting, [&](const Call& call) { return matches(call, target) && call.name == name; });
    for (Call& call : m_running) {
        if (matches(call, target) && call.name == name)
            call.cancelled = true;
    }
}

bool NamedCalls::isPending(const Component& target, std::string_view name) const
{
    auto pending = [&](const Call& call) { return !call.cancelled && matches(call, target) && call.name == name; };
    return std::any_of(m_waiting.begin(), m_waiting.end(), pending) ||
           std::any_of(m_running.begin(), m_running.end(), pending);
}

std::size_t NamedCalls::pendingCount() const
{
    return m_waiting.size() +
           static_cast<std::size_t>(std::count_if(m_running.begin(), m_running.end(), [](const Call& call) { return !call.cancelled; }));
}

void NamedCalls::runDue()
{
    // Calls scheduled while this batch runs belong to the next processing.
    std::uint64_t pass = m_pass++;
    takeDueCalls(pass);
    if (m_running.empty())
        return;

    // Index walk over a batch that does not grow: calls made now go to
    // m_waiting, and a cancel only marks calls here.
    for (std::size_t i = 0; i < m_running.size(); ++i) {
        Call& call = m_running[i];
        if (call.cancelled)
            continue;
        // Set before the operation runs, so isPending answers false from inside it and an
        // operation that schedules itself again is judged by the new call alone.
        call.cancelled = true; // it is running; no longer pending
        Component* component = call.target.get();
        if (!component) {
            debugLog("runtime: named call \"" + call.name + "\" not run: its " + Component::readableName(*call.targetType) +
                     " was destroyed");
            continue;
        }
        // The operation may destroy its own target; name it from the handle.
        auto targetName = [&call] {
            Component* alive = call.target.get();
            return alive ? alive->debugName() : Component::readableName(*call.targetType);
        };
        // Both catch blocks continue, so false below means just one thing: the target did not know
        // the name.
        bool ran = false;
        try {
            ran = component->runOperation(call.name);
        } catch (const std::exception& error) {
            debugLog("runtime: named call \"" + call.name + "\" on " + targetName() + " threw: " + error.what());
            continue;
        } catch (...) {
            debugLog("runtime: named call \"" + call.name + "\" on " + targetName() + " threw");
            continue;
        }
        if (!ran)
            debugLog("runtime: named call \"" + call.name + "\" not run: " + targetName() + " has no operation of that name");
    }
    m_running.clear();
}

void NamedCalls::takeDueCalls(std::uint64_t pass)
{
    m_running.clear();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_waiting.size(); ++i) {
        Call& call = m_waiting[i];
        // Survivors are shifted down over the gaps as the walk goes, which keeps their order. With
        // calls A, B, C and only A due, B moves to index 0, C to 1, and the resize drops the last
        // slot.
        if (call.pass <= pass && m_clock.hasReached(call.dueTime))
            m_running.push_back(std::move(call));
        else if (kept != i)
            m_waiting[kept++] = std::move(call);
        else
            ++kept;
    }
    m_waiting.resize(kept);

    auto earlier = [](const Call& a, const Call& b) {
        // With due times 2.0, 1.5, 2.0 and orders 0, 1, 2, the calls run as 1, 0, 2.
        return a.dueTime != b.dueTime ? a.dueTime < b.dueTime : a.order < b.order;
    };
    // Usually already in order: most calls are made with the same delay.
    if (!std::is_sorted(m_running.begin(), m_running.end(), earlier))
        std::sort(m_running.begin(), m_running.end(), earlier);
}

} // namespace platform
