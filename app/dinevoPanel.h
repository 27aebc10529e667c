#pragma once
// The base of every screen panel. All panels exist side by side for the
// whole run; showing one zeroes its horizontal offsets so it fills its
// anchors, hiding it puts it back at the offsets it had in the layout.
// Showing a panel also selects its navigation button and resets the
// per-panel counters; a panel filled from a server answer can keep its
// content covered until the list has arrived and its remembered scroll
// position is restored.
//
// Derived panels that override awake() call dinevoPanel::awake() first, so
// the saved offsets are taken before anything of their own.

#include "platform/runtime/Sequence.h"
#include "platform/ui/SceneComponent.h"
#include "platform/ui/Vec2.h"

namespace platform::ui {
class FadingGroup;
class SceneObject;
} // namespace platform::ui

namespace brazzly {

class dinevoManager;

class dinevoPanel : public platform::ui::SceneComponent {
public:
    // Covers the content; transparent when shown, opaque again after the
    // scroll restore (layout data, optional).
    platform::ui::FadingGroup* _hideBeforeScroll = nullptr;
    // The panel id (layout data).
    int _whichpanel = 0;
    // The panel's own object, taken at creation.
    platform::ui::SceneObject* _rect = nullptr;
    // The offsets as laid out: the hidden position, saved at creation.
    platform::ui::Vec2 _offsetMin;
    platform::ui::Vec2 _offsetMax;
    // The home panel; its hidden offsets become (-1000, 0) (layout data).
    bool _isHome = false;
    // The scrolling content whose vertical position the history keeps
    // (layout data, optional).
    platform::ui::SceneObject* _scroll = nullptr;
    bool _active = false;
    // Index of this panel's navigation button; -1 for none (layout data).
    int _setNavBTN = -1;

    void awake() override;

    // Shows (true) or hides (false) the panel.
    void setPosition(bool setActive);
    // Restores the scroll position of the last history entry once the new
    // content has been laid out, then uncovers the content.
    platform::Sequence SetPaneScrollPos();

    std::unique_ptr<platform::ui::SceneComponent> clone() const override { return nullptr; }

private:
    void colourNavButton(dinevoManager& manager) const;
};

} // namespace brazzly
