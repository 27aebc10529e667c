#pragma once
// The share sheet and the mail composer as the desktop shows them: a sheet
// with what would be sent, open until the user closes it. Follows the
// system's intent log: every new share or compose-mail request opens one.
// Main thread only.

#include "platform/system/Intent.h"

#include <cstddef>
#include <deque>

namespace platform {
class IntentLog;
}

namespace platform::render {

class SystemSheets {
public:
    // Picks up the requests logged since the last call. A log that was
    // cleared is followed from its new start.
    void follow(const IntentLog& log);

    bool hasOpen() const { return !m_open.empty(); }
    // The sheet on top: the oldest request not yet closed.
    const Intent* front() const { return m_open.empty() ? nullptr : &m_open.front(); }
    void closeFront();

private:
    std::size_t m_seen = 0;
    std::deque<Intent> m_open;
};

} // namespace platform::render
