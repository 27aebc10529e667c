#pragma once
// A list of listeners that may be added and removed at any time, also by a
// listener while the list is being told: one removed during a round is not
// called later in that round, one added during it is called from the next.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class AuthClient;

class AuthListeners {
public:
    using Listener = std::function<void(AuthClient& sender)>;
    using Id = std::uint64_t;

    Id add(Listener listener);
    void remove(Id id);
    void notify(AuthClient& sender);
    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        Id id = 0;
        Listener listener;
        bool active = true;
    };

    std::vector<std::shared_ptr<Entry>> m_entries;
    Id m_lastId = 0;
};

} // namespace platform
