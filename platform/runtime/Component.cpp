/*
 * Ties a component's life to the runtime that was current when it was made: the constructor
 * registers it, and sequences and named calls are passed on to that runtime. Without a runtime,
 * starting a sequence or named call only logs a line, and stopping or cancelling does nothing.
 * destroy() and the destructor both clear the shared liveness flag before ending sequences.
 */
#include "platform/runtime/Component.h"

#include "platform/runtime/ComponentHost.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/Runtime.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace platform {

Component::Component()
{
    if (Runtime* runtime = Runtime::current())
        runtime->registerComponent(*this);
}

Component::~Component()
{
    *m_alive = false;
    // Sequences are stopped while the runtime still knows the component; only then is it
    // forgotten.
    if (m_runtime) {
        m_runtime->sequences().stopAll(*this);
        m_runtime->forgetComponent(*this);
    }
}

bool Component::runOperation(std::string_view)
{
    return false;
}

std::string Component::debugName() const
{
    return readableName(typeid(*this));
}

std::string Component::readableName(const std::type_info& type)
{
    const char* mangled = type.name();
    int status = 0;
    // __cxa_demangle returns malloc'd memory, hence std::free as the deleter. If it fails, the
    // mangled name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // Debug lines name classes as the code does, without their namespaces.
    std::size_t templateStart = name.find('<');
    // Searching back from the first '<' ignores scopes inside template arguments:
    // platform::ui::List<platform::Item> becomes List<platform::Item>.
    std::size_t lastScope = name.rfind("::", templateStart);
    if (lastScope != std::string::npos)
        name.erase(0, lastScope + 2);
    return name;
}

bool Component::isActive() const
{
    return !m_destroyed && (m_host == nullptr || m_host->isActiveInHierarchy());
}

void Component::hostDeactivated()
{
    stopAllSequences();
}

void Component::hostActivated()
{
    // A component that has already started needs nothing here, since its updates resume with the
    // host.
    if (m_runtime && !m_started && !m_destroyed)
        m_runtime->addStartCandidate(*this);
}

void Component::destroy()
{
    if (m_destroyed)
        return;
    // Set before onDestroy(), so a destroy() call made from there returns at once.
    m_destroyed = true;
    *m_alive = false;
    stopAllSequences();
    onDestroy();
}

void Component::startSequence(Sequence sequence)
{
    if (!m_runtime) {
        debugLog("runtime: a sequence on " + debugName() + " was not started: no runtime existed when it was made");
        return;
    }
    m_runtime->sequences().start(*this, std::move(sequence));
}

void Component::stopAllSequences()
{
    if (m_runtime)
        m_runtime->sequences().stopAll(*this);
}

void Component::invoke(std::string name, double delaySeconds)
{
    if (!m_runtime) {
        debugLog("runtime: named call \"" + name + "\" on " + debugName() + " dropped: no runtime");
        return;
    }
    m_runtime->invoke(*this, std::move(name), delaySeconds);
}

void Component::cancelInvoke()
{
    if (m_runtime)
        m_runtime->cancelInvoke(*this);
}

void Component::cancelInvoke(std::string_view name)
{
    if (m_runtime)
        m_runtime->cancelInvoke(*this, name);
}

bool Component::isInvoking(std::string_view name) const
{
    return m_runtime && m_runtime->isInvoking(*this, name);
}

} // namespace platform
