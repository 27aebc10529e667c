/*
 * Hands a component's layout and geometry changes to its object and that object's scene, and drops
 * them while the component is not yet attached.
 */
#include "platform/ui/SceneComponent.h"

#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"

namespace platform::ui {

SceneComponent::SceneComponent(const SceneComponent&)
    : Component()
{
}

Scene* SceneComponent::scene() const
{
    return m_object ? &m_object->scene() : nullptr;
}

void SceneComponent::layoutChanged()
{
    if (m_object)
        m_object->markLayoutDirty();
}

void SceneComponent::geometryChanged()
{
    if (m_object)
        m_object->scene().geometryChanged();
}

} // namespace platform::ui
