#include "platform/auth/AuthListeners.h"

#include <algorithm>

namespace platform {

AuthListeners::Id AuthListeners::add(Listener listener)
{
    auto entry = std::make_shared<Entry>();
    entry->id = ++m_lastId;
    entry->listener = std::move(listener);
    m_entries.push_back(entry);
    return entry->id;
}

void AuthListeners::remove(Id id)
{
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [id](const auto& entry) { return entry->id == id; });
    if (found == m_entries.end())
        return;
    (*found)->active = false;
    m_entries.erase(found);
}

void AuthListeners::notify(AuthClient& sender)
{
    // A copy, since listeners may change the list; each entry says whether
    // it is still in it.
    std::vector<std::shared_ptr<Entry>> round = m_entries;
    for (auto& entry : round)
        if (entry->active && entry->listener)
            entry->listener(sender);
}

} // namespace platform
