#pragma once
// The cooking-time entries; its cells always get type 2.

#include "browse/dvPanelCategories.h"

namespace brazzly {

class dvPanelCookingTimes : public dvPanelCategories {
public:
    static dvPanelCookingTimes* instance;

    ~dvPanelCookingTimes() override;

protected:
    void registerInstance() override;
    void forgetInstance() override;
};

} // namespace brazzly
