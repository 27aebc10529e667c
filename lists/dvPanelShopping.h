#pragma once
// The shopping-list panel.
//
// FIXME: the list itself is not built yet.

#include "app/dinevoPanel.h"

namespace brazzly {

class dvPanelShopping : public dinevoPanel {
public:
    static dvPanelShopping* instance;

    ~dvPanelShopping() override;
    void awake() override;
    void onDestroy() override;

    // Reads the shopping list from the local store, category by category.
    void Setup_dvPanelShopping();
};

} // namespace brazzly
