#include "platform/runtime/PollerList.h"

#include "platform/runtime/DebugLog.h"

#include <algorithm>
#include <exception>
#include <string>

namespace platform {

PollerHandle PollerList::add(std::function<void()> poll)
{
    std::uint64_t id = m_nextId++;
    m_entries.push_back({id, std::move(poll)});
    return PollerHandle(weak_from_this(), id);
}

void PollerList::remove(std::uint64_t id)
{
    for (Entry& entry : m_entries) {
        if (entry.id == id)
            entry.poll = nullptr;
    }
    // While polling, the walk holds indices into the list; tidy up after it.
    if (m_polling == 0)
        std::erase_if(m_entries, [](const Entry& entry) { return !entry.poll; });
}

void PollerList::pollAll()
{
    ++m_polling;
    std::size_t count = m_entries.size(); // pollers added now start next frame
    for (std::size_t i = 0; i < count; ++i) {
        // Copy: the poller may add or remove pollers and move the list.
        std::function<void()> poll = m_entries[i].poll;
        if (!poll)
            continue;
        try {
            poll();
        } catch (const std::exception& error) {
            debugLog(std::string("runtime: a poller threw: ") + error.what());
        } catch (...) {
            debugLog("runtime: a poller threw");
        }
    }
    --m_polling;
    std::erase_if(m_entries, [](const Entry& entry) { return !entry.poll; });
}

std::size_t PollerList::size() const
{
    return static_cast<std::size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& entry) { return static_cast<bool>(entry.poll); }));
}

} // namespace platform
