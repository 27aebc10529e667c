#include "lists/dvPanelToCook.h"

#include "platform/runtime/LogPrefix.h"

namespace brazzly {

dvPanelToCook* dvPanelToCook::instance = nullptr;

dvPanelToCook::~dvPanelToCook()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelToCook::registerInstance()
{
    instance = this;
}

void dvPanelToCook::forgetInstance()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelToCook::Setup_dvPanelToCook()
{
    static const platform::LogPrefix log("dvPanelCategories", 29, 30);
    log.write("Setup_dvPanelToCook is not built yet");
}

} // namespace brazzly
