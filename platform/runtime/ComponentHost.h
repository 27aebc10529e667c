#pragma once
// What a component needs to know about the object it lives on. The scene's
// objects implement it; the runtime never sees the scene itself.
//
// A host must outlive its components, and must tell them when it stops
// being active (Component::hostDeactivated), when it becomes active again
// (Component::hostActivated: a component still waiting for its start step
// is looked at again only then) and before it goes away (Component::destroy),
// so their step sequences end at the right moment.

namespace platform {

class ComponentHost {
public:
    virtual ~ComponentHost() = default;

    // True when the host and every one of its parents are active. Inactive
    // hosts get no start or per-frame steps and cannot start sequences.
    virtual bool isActiveInHierarchy() const = 0;
};

} // namespace platform
