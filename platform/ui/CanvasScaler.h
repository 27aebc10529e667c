#pragma once
// Scales a canvas (a root object) with the screen: the layout is made for a
// reference resolution, and the canvas unit grows or shrinks so that the
// screen's width, its height, or a blend of both matches it. The blend is
// taken on a logarithmic scale, so 0.5 between a screen twice as wide and
// half as tall gives a scale of 1.

#include "platform/ui/SceneComponent.h"
#include "platform/ui/Vec2.h"

namespace platform::ui {

class CanvasScaler : public SceneComponent {
public:
    Vec2 referenceResolution() const { return m_reference; }
    void setReferenceResolution(Vec2 resolution) { m_reference = resolution; }

    // 0 matches the width, 1 the height.
    float matchWidthOrHeight() const { return m_match; }
    void setMatchWidthOrHeight(float match) { m_match = match; }

    // Screen pixels per canvas unit on a screen of the given pixel size.
    float scaleFactorFor(Vec2 screenSize) const;

    std::unique_ptr<SceneComponent> clone() const override { return std::make_unique<CanvasScaler>(*this); }

private:
    Vec2 m_reference{1080, 1920};
    float m_match = 0;
};

} // namespace platform::ui
