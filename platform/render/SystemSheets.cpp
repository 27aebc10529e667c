/*
 * Queues share and compose-mail intents from the log as sheets, remembering in m_seen how far it
 * has read.
 */
#include "platform/render/SystemSheets.h"

#include "platform/system/IntentLog.h"

namespace platform::render {

void SystemSheets::follow(const IntentLog& log)
{
    const auto& entries = log.entries();
    // A log shorter than m_seen was cleared: with 5 seen and 2 entries now, both are read as new.
    if (entries.size() < m_seen)
        m_seen = 0;
    for (; m_seen < entries.size(); ++m_seen) {
        const Intent& intent = entries[m_seen];
        if (intent.kind == IntentKind::Share || intent.kind == IntentKind::ComposeEmail)
            m_open.push_back(intent);
    }
}

void SystemSheets::closeFront()
{
    if (!m_open.empty())
        m_open.pop_front();
}

} // namespace platform::render
