#pragma once
// Fades a panel out while it is away from its anchors and in while it sits
// at them (both horizontal offsets 0, the way a shown panel is placed). A
// panel that hides by a fixed distance rather than past the screen's edge
// would otherwise leave part of what it shows on a wide screen; faded out,
// nothing of it is drawn, read as visible text or hit by the pointer. Its
// objects stay active, so what runs on them carries on.
//
// It looks once a frame, in the per-frame step, which follows the input
// that usually moves panels, so a tap's panel change shows that frame.

#include "platform/ui/FadingGroup.h"
#include "platform/ui/SceneComponent.h"
#include "platform/ui/SceneObject.h"

namespace brazzly {

class ShownAtAnchors : public platform::ui::SceneComponent {
public:
    // On the panel's object (layout data).
    platform::ui::FadingGroup* group = nullptr;

    void awake() override { follow(); }
    void update(double /*deltaTime*/) override { follow(); }

private:
    void follow()
    {
        if (!group)
            return;
        const platform::ui::SceneObject& panel = *object();
        bool atAnchors = panel.offsetMin().x == 0 && panel.offsetMax().x == 0;
        group->setAlpha(atAnchors ? 1.0f : 0.0f);
        group->setBlocksHits(atAnchors);
    }
};

} // namespace brazzly
