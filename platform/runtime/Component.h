#pragma once
// The base of every screen component and manager.
//
// Life of a component:
//   made       the constructor registers it with Runtime::current();
//   awake()    the creation step; the scene calls it right after attaching
//              the component to its host (a test calls it by hand if needed);
//   start()    the start step, in step 2 of the first frame after it was made
//              (it waits while its host is inactive);
//   update(dt) the per-frame step, every frame while active, from the frame
//              of its start step on;
//   destroy()  the host calls it when its object goes away: sequences end,
//              weak handles go null, then onDestroy() runs (once). The
//              memory belongs to whoever made the component (the scene
//              object, a test); freeing it without destroy() also ends its
//              sequences and clears its handles, but onDestroy() cannot run
//              from a destructor.
//
// A component with no host (a test, a manager with no screen object) counts
// as active. Components are used on the main thread only.

#include "platform/runtime/Sequence.h"
#include "platform/runtime/WeakRef.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace platform {

class ComponentHost;
class Runtime;
class SequenceRunner;

namespace detail {
struct SequenceTask;
}

class Component {
public:
    Component();
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // Steps. Override what the component needs; all default to nothing.
    virtual void awake() {}
    virtual void start() {}
    virtual void update(double /*deltaTime*/) { m_updateIsEmpty = true; }
    // The app lost or regained the input focus; reaches active components.
    virtual void onFocusChanged(bool /*hasFocus*/) {}
    virtual void onDestroy() {}

    // Runs the parameterless operation called `name` and returns true, or
    // returns false when there is none. Named calls (invoke) end here; a
    // class with such operations overrides this with an OperationTable.
    virtual bool runOperation(std::string_view name);

    // How debug lines name this component; the class name by default.
    virtual std::string debugName() const;
    // A class name as debug lines show it.
    static std::string readableName(const std::type_info& type);

    // The host. The scene sets it when it attaches the component.
    void setHost(ComponentHost* host) { m_host = host; }
    ComponentHost* host() const { return m_host; }

    // Not destroyed, and the host (if any) is active in its hierarchy.
    bool isActive() const;
    bool isDestroyed() const { return m_destroyed; }
    bool hasStarted() const { return m_started; }

    // The host tells its components when it becomes inactive: their
    // sequences end. The start and per-frame steps simply pause until the
    // host is active again; nothing needs to be said then.
    void hostDeactivated();
    // The host tells its components when it becomes active again, so that
    // one still waiting for its start step gets it in the next step 2.
    void hostActivated();

    // See the life of a component above. Safe to call more than once, and
    // from inside the component's own steps or sequences.
    void destroy();

    // Step sequences (Sequence.h) running on this component.
    void startSequence(Sequence sequence);
    void stopAllSequences();
    std::size_t runningSequenceCount() const { return m_sequences.size(); }

    // Named calls: run runOperation(name) after `delaySeconds` of the
    // runtime's clock, in step 5 of the frame in which it is due (a delay of
    // 0 means the next step 5, never inside this call).
    void invoke(std::string name, double delaySeconds);
    void cancelInvoke();
    void cancelInvoke(std::string_view name);
    bool isInvoking(std::string_view name) const;

    // The runtime this component registered with; null if none existed.
    Runtime* runtime() const { return m_runtime; }

    // Shared flag that turns false when the component is destroyed or freed;
    // WeakRef is built on it.
    std::shared_ptr<const bool> livenessToken() const { return m_alive; }

private:
    friend class Runtime;
    friend class SequenceRunner;

    static constexpr std::size_t noSlot = static_cast<std::size_t>(-1);

    Runtime* m_runtime = nullptr;
    ComponentHost* m_host = nullptr;
    std::size_t m_slot = noSlot;      // index in the runtime's component list
    std::size_t m_startSlot = noSlot; // index in the runtime's list of components that may start
    std::size_t m_updateSlot = noSlot; // index in the runtime's list of per-frame steps
    std::uint64_t m_serial = 0;        // creation order
    bool m_started = false;
    // Set by the default update(): a class without a per-frame step is not
    // called every frame.
    bool m_updateIsEmpty = false;
    bool m_destroyed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::vector<detail::SequenceTask*> m_sequences;
};

} // namespace platform
