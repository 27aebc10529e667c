/*
 * Keeps an on/off state and mirrors it in the active state of a check mark object. A click flips
 * it only while the control is interactable; setOn() updates the mark before running
 * onValueChanged, and does neither when the state is unchanged.
 */
#include "platform/ui/Toggle.h"

#include "platform/ui/CloneMap.h"
#include "platform/ui/SceneObject.h"

namespace platform::ui {

void Toggle::setOn(bool on)
{
    if (on == m_on)
        return;
    setOnWithoutNotify(on);
    if (onValueChanged) {
        auto handler = onValueChanged;
        handler(m_on);
    }
}

void Toggle::setOnWithoutNotify(bool on)
{
    m_on = on;
    showCheckMark();
}

void Toggle::toggle()
{
    if (isInteractable())
        setOn(!m_on);
}

void Toggle::setCheckMark(SceneObject* mark)
{
    m_checkMark = ObjectRef(mark);
    showCheckMark();
}

void Toggle::showCheckMark()
{
    if (SceneObject* mark = m_checkMark.get())
        mark->setActive(m_on);
}

void Toggle::onPointerClick(const PointerEvent&) { toggle(); }

void Toggle::remapReferences(const CloneMap& map) { map.remap(m_checkMark); }

} // namespace platform::ui
