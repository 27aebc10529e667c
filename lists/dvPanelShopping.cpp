#include "lists/dvPanelShopping.h"

#include "platform/runtime/LogPrefix.h"

namespace brazzly {

dvPanelShopping* dvPanelShopping::instance = nullptr;

dvPanelShopping::~dvPanelShopping()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelShopping::awake()
{
    dinevoPanel::awake();
    instance = this;
}

void dvPanelShopping::onDestroy()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelShopping::Setup_dvPanelShopping()
{
    static const platform::LogPrefix log("dvPanelShopping", 29, 30);
    log.write("Setup_dvPanelShopping is not built yet");
}

} // namespace brazzly
