/*
 * Gives components their copying rule, by which a copy starts unattached, and their way to the
 * scene through their object.
 */
#include "platform/ui/SceneComponent.h"

#include "platform/ui/SceneObject.h"

namespace platform::ui {

// The argument is ignored on purpose: m_object falls back to null, and cloneInto() sets the new
// host.
SceneComponent::SceneComponent(const SceneComponent&)
    : Component()
{
}

Scene* SceneComponent::scene() const
{
    return m_object ? &m_object->scene() : nullptr;
}

} // namespace platform::ui
