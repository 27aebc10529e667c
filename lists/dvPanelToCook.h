#pragma once
// The meal planner, listed from the local store as cells of type 3:
// pressing one opens the recipe, its delete button takes it off the list.

#include "browse/dvPanelCategories.h"

namespace platform::ui {
class SceneObject;
}

namespace brazzly {

class dvPanelToCook : public dvPanelCategories {
public:
    static dvPanelToCook* instance;
    // The line shown when the list is empty (layout data).
    platform::ui::SceneObject* _infoTXT = nullptr;

    ~dvPanelToCook() override;

    // Fills the panel from the local store; the rows were emptied by the
    // navigation before.
    void Setup_dvPanelToCook();
    // Called by the store's listing with the number of recipes planned: the
    // empty-list line shows exactly when there are none. Deleting cells
    // later does not bring it back until the next set-up.
    void ShowInfoTXT(int c);

protected:
    void registerInstance() override;
    void forgetInstance() override;
};

} // namespace brazzly
