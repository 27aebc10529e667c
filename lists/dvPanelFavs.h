#pragma once
// The favourite recipes; cells of type 4.
//
// FIXME: the listing from the local store is not built yet.

#include "browse/dvPanelCategories.h"

namespace platform::ui {
class Text;
}

namespace brazzly {

class dvPanelFavs : public dvPanelCategories {
public:
    static dvPanelFavs* instance;
    // The line shown when the list is empty (layout data).
    platform::ui::Text* _infoTXT = nullptr;

    ~dvPanelFavs() override;

    // Fills the panel from the local store.
    void Setup_dvPanelFavs();

protected:
    void registerInstance() override;
    void forgetInstance() override;
};

} // namespace brazzly
