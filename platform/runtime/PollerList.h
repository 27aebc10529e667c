#pragma once
// Functions the frame loop calls once per frame, in step 4 before sequences
// resume (the HTTP client drives libcurl here), or in step 9 at the frame's
// end. Runtime::addPoller and addFrameEndPoller are the ways in; the
// returned handle removes the poller when it goes away.

#include "platform/runtime/PollerHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class PollerList : public std::enable_shared_from_this<PollerList> {
public:
    [[nodiscard]] PollerHandle add(std::function<void()> poll);
    void remove(std::uint64_t id);
    void pollAll();
    std::size_t size() const;

private:
    struct Entry {
        std::uint64_t id = 0;
        std::function<void()> poll; // empty once removed
    };
    std::vector<Entry> m_entries;
    std::uint64_t m_nextId = 1;
    int m_polling = 0;
};

} // namespace platform
