#pragma once
// Every request the app made of the system, in order. Tests and tours read
// it to see what would have left the app. Main thread only.

#include "platform/system/Intent.h"

#include <cstddef>
#include <vector>

namespace platform {

class IntentLog {
public:
    void record(Intent intent) { m_entries.push_back(std::move(intent)); }

    const std::vector<Intent>& entries() const { return m_entries; }
    std::size_t count(IntentKind kind) const;
    // The newest entry of that kind, or null.
    const Intent* last(IntentKind kind) const;
    void clear() { m_entries.clear(); }

private:
    std::vector<Intent> m_entries;
};

} // namespace platform
