#include "lists/dvPanelFavs.h"

#include "platform/runtime/LogPrefix.h"

namespace brazzly {

dvPanelFavs* dvPanelFavs::instance = nullptr;

dvPanelFavs::~dvPanelFavs()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelFavs::registerInstance()
{
    instance = this;
}

void dvPanelFavs::forgetInstance()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelFavs::Setup_dvPanelFavs()
{
    static const platform::LogPrefix log("dvPanelCategories", 29, 30);
    log.write("Setup_dvPanelFavs is not built yet");
}

} // namespace brazzly
