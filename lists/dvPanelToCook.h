#pragma once
// The meal planner; cells of type 3.
//
// FIXME: the listing from the local store is not built yet.

#include "browse/dvPanelCategories.h"

namespace platform::ui {
class Text;
}

namespace brazzly {

class dvPanelToCook : public dvPanelCategories {
public:
    static dvPanelToCook* instance;
    // The line shown when the list is empty (layout data).
    platform::ui::Text* _infoTXT = nullptr;

    ~dvPanelToCook() override;

    // Fills the panel from the local store.
    void Setup_dvPanelToCook();

protected:
    void registerInstance() override;
    void forgetInstance() override;
};

} // namespace brazzly
