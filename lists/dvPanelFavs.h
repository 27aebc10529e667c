#pragma once
// The favourite recipes, listed from the local store as cells of type 4:
// pressing one opens the recipe, its delete button takes it off the list.

#include "browse/dvPanelCategories.h"

namespace platform::ui {
class SceneObject;
}

namespace brazzly {

class dvPanelFavs : public dvPanelCategories {
public:
    static dvPanelFavs* instance;
    // The line shown when the list is empty (layout data).
    platform::ui::SceneObject* _infoTXT = nullptr;

    ~dvPanelFavs() override;

    // Fills the panel from the local store; the rows were emptied by the
    // navigation before.
    void Setup_dvPanelFavs();
    // Called by the store's listing with the number of favourites: the
    // empty-list line shows exactly when there are none. Deleting cells
    // later does not bring it back until the next set-up.
    void ShowInfoTXT(int c);

protected:
    void registerInstance() override;
    void forgetInstance() override;
};

} // namespace brazzly
