#pragma once
// Keeps its object at a width-to-height ratio: the width sets the height (or
// the other way round), or the object fits inside its parent, or covers it.

#include "platform/ui/SceneComponent.h"

namespace platform::ui {

enum class ProportionMode { None, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };

class ProportionFitter : public SceneComponent {
public:
    ProportionMode mode() const { return m_mode; }
    void setMode(ProportionMode mode) { setLaidOut(m_mode, mode); }

    // Width over height.
    float aspectRatio() const { return m_ratio; }
    void setAspectRatio(float ratio) { setLaidOut(m_ratio, ratio > 0 ? ratio : 1.0f); }

    std::unique_ptr<SceneComponent> clone() const override { return std::make_unique<ProportionFitter>(*this); }

private:
    ProportionMode m_mode = ProportionMode::WidthControlsHeight;
    float m_ratio = 1;
};

} // namespace platform::ui
