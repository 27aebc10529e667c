#include "content/dvPanelTermsConditions.h"

#include "platform/runtime/LogPrefix.h"

namespace brazzly {

void dvPanelTermsConditions::Setup()
{
    static const platform::LogPrefix log("dvPanelTermsConditions", 29, 30);
    log.write("Setup is not built yet (panel " + std::to_string(_whichpanel) + ")");
}

} // namespace brazzly
