/*
 * Gives the cooking-times panel an instance pointer of its own through the base class's hooks,
 * leaving the categories panel's pointer alone.
 */
#include "browse/dvPanelCookingTimes.h"

namespace brazzly {

dvPanelCookingTimes* dvPanelCookingTimes::instance = nullptr;

dvPanelCookingTimes::~dvPanelCookingTimes()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelCookingTimes::registerInstance()
{
    instance = this;
}

void dvPanelCookingTimes::forgetInstance()
{
    if (instance == this)
        instance = nullptr;
}

} // namespace brazzly
