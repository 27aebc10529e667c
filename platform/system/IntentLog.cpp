/*
 * Searches the recorded intents by kind, either counting matches or finding the newest.
 */
#include "platform/system/IntentLog.h"

#include <algorithm>

namespace platform {

std::size_t IntentLog::count(IntentKind kind) const
{
    return static_cast<std::size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [kind](const Intent& entry) { return entry.kind == kind; }));
}

const Intent* IntentLog::last(IntentKind kind) const
{
    // Walks from the back; the returned pointer goes stale once the log grows or is cleared.
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
        if (entry->kind == kind)
            return &*entry;
    }
    return nullptr;
}

} // namespace platform
