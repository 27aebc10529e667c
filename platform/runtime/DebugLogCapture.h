#pragma once
// While one of these lives, debug lines are kept in it instead of printed.
// Tests make one on the stack and read lines() afterwards. The previous sink
// comes back when it goes away, so captures nest.

#include "platform/runtime/DebugLog.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class DebugLogCapture {
public:
    DebugLogCapture();
    ~DebugLogCapture();
    DebugLogCapture(const DebugLogCapture&) = delete;
    DebugLogCapture& operator=(const DebugLogCapture&) = delete;

    std::vector<std::string> lines() const;
    // True when some captured line contains the fragment.
    bool contains(std::string_view fragment) const;
    void clear();

private:
    struct Store {
        mutable std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::shared_ptr<Store> m_store;
    DebugLog::Sink m_previous;
};

} // namespace platform
