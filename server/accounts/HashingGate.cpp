#include "server/accounts/HashingGate.h"

#include <algorithm>

namespace server::accounts {

HashingGate::Pass::~Pass()
{
    if (m_gate)
        m_gate->leave();
}

HashingGate::HashingGate(Limits limits) : m_limits(limits)
{
    m_limits.running = std::max(1, m_limits.running);
    m_limits.waiting = std::max(0, m_limits.waiting);
}

std::optional<HashingGate::Pass> HashingGate::enter()
{
    std::unique_lock lock(m_mutex);
    if (m_running >= m_limits.running) {
        if (m_waiting >= m_limits.waiting)
            return std::nullopt;
        ++m_waiting;
        m_turnFree.wait(lock, [this] { return m_running < m_limits.running; });
        --m_waiting;
    }
    ++m_running;
    return std::optional<Pass>(Pass(*this));
}

void HashingGate::leave()
{
    {
        std::lock_guard lock(m_mutex);
        --m_running;
    }
    m_turnFree.notify_one();
}

int HashingGate::runningCount() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

int HashingGate::waitingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

} // namespace server::accounts
