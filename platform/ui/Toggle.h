#pragma once
// An on/off switch. A tap flips it; every change of the value (by a tap or
// by setOn) runs onValueChanged with the new value. The check mark object,
// when there is one, is shown exactly while the toggle is on.

#include "platform/ui/ClickHandler.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/Selectable.h"

#include <functional>

namespace platform::ui {

class Toggle : public Selectable, public ClickHandler {
public:
    std::function<void(bool isOn)> onValueChanged;

    bool isOn() const { return m_on; }
    void setOn(bool on);
    void setOnWithoutNotify(bool on);
    // Flips the value as a tap would (nothing when not interactable).
    void toggle();

    SceneObject* checkMark() const { return m_checkMark.get(); }
    void setCheckMark(SceneObject* mark);

    void onPointerClick(const PointerEvent& event) override;

    std::unique_ptr<SceneComponent> clone() const override { return std::make_unique<Toggle>(*this); }
    void remapReferences(const CloneMap& map) override;

private:
    void showCheckMark();

    bool m_on = false;
    ObjectRef m_checkMark;
};

} // namespace platform::ui
