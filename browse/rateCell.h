#pragma once
// A row of stars. Pressing an unlit star lights every star up to it;
// pressing a lit star puts it and every star after it out, so pressing the
// highest lit star lowers the rating by one.

#include "platform/ui/SceneComponent.h"

#include <vector>

namespace platform::ui {
class Button;
class SceneObject;
} // namespace platform::ui

namespace brazzly {

class rateCell : public platform::ui::SceneComponent {
public:
    // The star buttons and, star by star, the lit-star image (layout data).
    std::vector<platform::ui::Button*> _rateBTNs;
    std::vector<platform::ui::SceneObject*> _starsON;
    // The number of lit stars.
    int _rating = 0;

    void awake() override;
    void Reset();
    // v: the 0-based star pressed.
    void PressedStar(int v);

    std::unique_ptr<platform::ui::SceneComponent> clone() const override { return std::make_unique<rateCell>(*this); }
    void remapReferences(const platform::ui::CloneMap& map) override;

private:
    bool isLit(int star) const;
    void light(int star, bool lit);
};

} // namespace brazzly
