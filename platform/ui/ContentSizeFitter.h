#pragma once
// Sizes its own object to what its content asks for: a stack's content grows
// with its rows, so a scroll view has something to scroll.

#include "platform/ui/SceneComponent.h"

namespace platform::ui {

enum class FitMode { Unconstrained, MinSize, PreferredSize };

class ContentSizeFitter : public SceneComponent {
public:
    FitMode horizontalFit() const { return m_fit[0]; }
    FitMode verticalFit() const { return m_fit[1]; }
    void setHorizontalFit(FitMode fit) { setLaidOut(m_fit[0], fit); }
    void setVerticalFit(FitMode fit) { setLaidOut(m_fit[1], fit); }
    // By axis: 0 horizontal, 1 vertical.
    FitMode fit(int axis) const { return m_fit[axis]; }

    std::unique_ptr<SceneComponent> clone() const override { return std::make_unique<ContentSizeFitter>(*this); }

private:
    FitMode m_fit[2] = {FitMode::Unconstrained, FitMode::Unconstrained};
};

} // namespace platform::ui
