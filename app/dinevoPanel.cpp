/*
 * Moves a panel between its saved hidden offsets and the screen, and keeps the shared manager
 * state in step. awake must run before setPosition, which relies on the object and offsets it
 * saves. Showing does not start SetPaneScrollPos; a panel with a _hideBeforeScroll group stays at
 * alpha 0 until that sequence is run.
 */
#include "app/dinevoPanel.h"

#include "api/dvDatabseManager.h"
#include "app/bzyPanel.h"
#include "app/dinevoManager.h"
#include "browse/CellLayoutPool.h"
#include "browse/dvPanelRecipeDetails.h"
#include "platform/runtime/LogPrefix.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

namespace brazzly {

using platform::ui::Vec2;

void dinevoPanel::awake()
{
    _rect = object();
    _offsetMin = _rect->offsetMin();
    _offsetMax = _rect->offsetMax();
    if (_isHome) {
        // The same x on both edges shifts the panel sideways without changing its width.
        _offsetMin = Vec2{-1000, 0};
        _offsetMax = Vec2{-1000, 0};
    }
}

void dinevoPanel::setPosition(bool setActive)
{
    _active = setActive;
    dinevoManager* manager = dinevoManager::instance;
    // Runs for hiding too, and before colourNavButton, so the shown panel's colour is applied
    // last.
    if (manager)
        manager->ResetNavButtons();

    if (setActive) {
        if (manager) {
            manager->webRequestsSent = 0;
            colourNavButton(*manager);
        }
        CellLayoutPool::_numberCellLayouts = 0;
        if (dvDatabseManager::instance)
            dvDatabseManager::instance->_connectionerror = false;
        if (_hideBeforeScroll)
            _hideBeforeScroll->setAlpha(0);
        // Only x is zeroed: a saved offset of (1080, -120) becomes (0, -120), keeping the vertical
        // margins.
        _rect->setOffsetMax(Vec2{0, _offsetMax.y});
        _rect->setOffsetMin(Vec2{0, _offsetMin.y});
        return;
    }

    // The details picture is let go so the next clean-up can release it.
    if (_whichpanel == recipeDetails && dvPanelRecipeDetails::instance && dvPanelRecipeDetails::instance->_rawImage)
        dvPanelRecipeDetails::instance->_rawImage->clearPicture();
    _rect->setOffsetMin(_offsetMin);
    _rect->setOffsetMax(_offsetMax);
}

void dinevoPanel::colourNavButton(dinevoManager& manager) const
{
    if (_setNavBTN < 0)
        return;
    if (_setNavBTN >= static_cast<int>(manager._navBTNS.size()) || !manager._navBTNS[_setNavBTN]) {
        static const platform::LogPrefix log("dinevoPanel", 29, 30);
        log.write("layout error: panel " + std::to_string(_whichpanel) + " names navigation button " +
                  std::to_string(_setNavBTN) + ", which the bar does not have");
        return;
    }
    manager._navBTNS[_setNavBTN]->setColor(manager._navBTNCLR);
}

platform::Sequence dinevoPanel::SetPaneScrollPos()
{
    co_await platform::endOfFrame();
    // Looked up after the wait, so the history entry used is the last one at that moment.
    dinevoManager* manager = dinevoManager::instance;
    if (manager && !manager->_activePanelList.empty() && _scroll)
        _scroll->setAnchoredPosition(Vec2{0, manager->_activePanelList.back().scrollpos});
    // Outside the check above, so the content appears even when there was no position to restore.
    if (_hideBeforeScroll)
        _hideBeforeScroll->setAlpha(1);
}

} // namespace brazzly
