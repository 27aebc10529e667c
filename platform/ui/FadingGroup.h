#pragma once
// Fades an object and everything below it: the opacity multiplies down the
// tree. It can also make the controls below it non-interactable, or let the
// pointer pass through the whole subtree.

#include "platform/ui/SceneComponent.h"

#include <algorithm>

namespace platform::ui {

class FadingGroup : public SceneComponent {
public:
    float alpha() const { return m_alpha; }
    void setAlpha(float alpha)
    {
        alpha = std::clamp(alpha, 0.0f, 1.0f);
        if (alpha == m_alpha)
            return;
        m_alpha = alpha;
        geometryChanged();
    }

    bool isInteractable() const { return m_interactable; }
    void setInteractable(bool interactable) { m_interactable = interactable; }

    // When false, nothing in this subtree takes pointer hits.
    bool blocksHits() const { return m_blocksHits; }
    void setBlocksHits(bool blocks) { m_blocksHits = blocks; }

    std::unique_ptr<SceneComponent> clone() const override { return std::make_unique<FadingGroup>(*this); }

private:
    float m_alpha = 1;
    bool m_interactable = true;
    bool m_blocksHits = true;
};

} // namespace platform::ui
