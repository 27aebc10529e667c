/*
 * Turns presses on a row of buttons into a rating from 0 to the number of star images. Waking
 * gives each button its index, and a press then switches the images and sets the rating to match.
 * Whether a star is lit is read back from its image, not from the rating.
 */
#include "browse/rateCell.h"

#include "platform/runtime/WeakRef.h"
#include "platform/ui/Button.h"
#include "platform/ui/CloneMap.h"
#include "platform/ui/SceneObject.h"

namespace brazzly {

void rateCell::awake()
{
    // Copied buttons still point at the template's row; point them here.
    platform::WeakRef<rateCell> self(*this);
    for (std::size_t star = 0; star < _rateBTNs.size(); ++star) {
        if (!_rateBTNs[star])
            continue;
        int v = static_cast<int>(star);
        // The weak reference makes a press do nothing once the row is gone.
        _rateBTNs[star]->onClick = [self, v] {
            if (rateCell* row = self.get())
                row->PressedStar(v);
        };
    }
}

bool rateCell::isLit(int star) const
{
    // There is no range check here; PressedStar rejects a bad index first.
    platform::ui::SceneObject* image = _starsON[static_cast<std::size_t>(star)];
    return image && image->isActiveSelf();
}

void rateCell::light(int star, bool lit)
{
    if (platform::ui::SceneObject* image = _starsON[static_cast<std::size_t>(star)])
        image->setActive(lit);
}

void rateCell::Reset()
{
    _rating = 0;
    for (int star = 0; star < static_cast<int>(_starsON.size()); ++star)
        light(star, false);
}

void rateCell::PressedStar(int v)
{
    int stars = static_cast<int>(_starsON.size());
    if (v < 0 || v >= stars)
        return;
    if (isLit(v)) {
        for (int star = v; star < stars; ++star)
            light(star, false);
        // With stars 0 to 3 lit, pressing star 1 puts out 1 to 3; only star 0 stays lit, so the
        // rating is 1.
        _rating = v;
        return;
    }
    for (int star = 0; star < stars; ++star)
        light(star, star <= v);
    _rating = v + 1;
}

void rateCell::remapReferences(const platform::ui::CloneMap& map)
{
    for (platform::ui::Button*& button : _rateBTNs)
        map.remap(button);
    for (platform::ui::SceneObject*& image : _starsON)
        image = map.map(image);
}

} // namespace brazzly
