/*
 * Passes on and ends a poller's registration; id 0 means nothing is held, so a move zeroes the
 * source's id and its destructor removes nothing.
 */
#include "platform/runtime/PollerHandle.h"

#include "platform/runtime/PollerList.h"

namespace platform {

PollerHandle::PollerHandle(PollerHandle&& other) noexcept
    : m_list(std::move(other.m_list)), m_id(std::exchange(other.m_id, 0))
{
}

PollerHandle& PollerHandle::operator=(PollerHandle&& other) noexcept
{
    if (this != &other) {
        // Removes the poller held so far, which would otherwise stay registered with no handle to
        // it.
        reset();
        m_list = std::move(other.m_list);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void PollerHandle::reset()
{
    if (m_id == 0)
        return;
    if (auto list = m_list.lock())
        list->remove(m_id);
    m_list.reset();
    m_id = 0;
}

} // namespace platform
