#pragma once
// Keeps a poller registered; destroying or resetting the handle removes it.
// The handle may outlive the runtime: it then does nothing.

#include <cstdint>
#include <memory>
#include <utility>

namespace platform {

class PollerList;

class [[nodiscard]] PollerHandle {
public:
    PollerHandle() = default;
    PollerHandle(std::weak_ptr<PollerList> list, std::uint64_t id) : m_list(std::move(list)), m_id(id) {}
    PollerHandle(PollerHandle&& other) noexcept;
    PollerHandle& operator=(PollerHandle&& other) noexcept;
    PollerHandle(const PollerHandle&) = delete;
    PollerHandle& operator=(const PollerHandle&) = delete;
    ~PollerHandle() { reset(); }

    void reset();
    bool isRegistered() const { return m_id != 0 && !m_list.expired(); }

private:
    std::weak_ptr<PollerList> m_list;
    std::uint64_t m_id = 0;
};

} // namespace platform
