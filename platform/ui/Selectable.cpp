/*
 * Decides whether a control can be operated: it must be active with its own flag set, and no
 * fading group on it or above may refuse.
 */
#include "platform/ui/Selectable.h"

#include "platform/ui/FadingGroup.h"
#include "platform/ui/SceneObject.h"

namespace platform::ui {

bool Selectable::isInteractable() const
{
    if (!m_interactable || !isActive() || !object())
        return false;
    for (const SceneObject* at = object(); at; at = at->parent()) {
        const FadingGroup* group = at->widgets().fadingGroup;
        if (group && !group->isDestroyed() && !group->isInteractable())
            return false;
    }
    return true;
}

} // namespace platform::ui
