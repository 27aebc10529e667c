/*
 * Finds copies by the original's address and returns the argument itself on a miss, null included,
 * so a reference out of the copied subtree keeps its target.
 */
#include "platform/ui/CloneMap.h"

#include "platform/ui/SceneObject.h"

namespace platform::ui {

SceneObject* CloneMap::map(SceneObject* original) const
{
    auto found = m_objects.find(original);
    return found == m_objects.end() ? original : found->second;
}

Component* CloneMap::map(Component* original) const
{
    auto found = m_components.find(original);
    return found == m_components.end() ? original : found->second;
}

void CloneMap::remap(ObjectRef& reference) const
{
    if (SceneObject* target = reference.get())
        reference = ObjectRef(map(target));
}

} // namespace platform::ui
