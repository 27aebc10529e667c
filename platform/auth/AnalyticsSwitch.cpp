/*
 * Stores the latest choice, counts every call even when the value is unchanged, and logs it.
 */
#include "platform/auth/AnalyticsSwitch.h"

#include "platform/runtime/DebugLog.h"

namespace platform {

void AnalyticsSwitch::setCollectionEnabled(bool enabled)
{
    m_enabled = enabled;
    ++m_timesSet;
    debugLog(enabled ? "analytics: data collection switched on" : "analytics: data collection switched off");
}

} // namespace platform
