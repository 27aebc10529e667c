/*
 * Keeps one queue of grant times for each kind and address and one for each source, and grants a
 * mail when neither queue is full. Expired times leave a queue as it is looked at, and a sweep
 * removes queues that have gone quiet. A single mutex covers both tables.
 */
#include "server/accounts/MailLimiter.h"

namespace server::accounts {

namespace {

constexpr std::uint64_t mailsBetweenSweeps = 4096;

void dropBefore(std::deque<std::int64_t>& times, std::int64_t oldest)
{
    while (!times.empty() && times.front() <= oldest)
        times.pop_front();
}

} // namespace

bool MailLimiter::isFull(std::deque<std::int64_t>& times, int most, std::int64_t now) const
{
    dropBefore(times, now - m_limits.windowSeconds);
    return static_cast<int>(times.size()) >= most;
}

bool MailLimiter::allow(const std::string& kind, const std::string& addressKey, const std::string& source,
                        std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    // Refused calls make entries too, so the sweep counts every call.
    if (++m_sinceSweep >= mailsBetweenSweeps)
        sweep(now);
    auto& toAddress = m_byAddress[kind + '\n' + addressKey];
    auto& fromSource = m_bySource[source];
    // A refusal records no time, so repeated requests don't prolong it: with perAddress 5, a sixth
    // mail passes once the first is windowSeconds old.
    if (isFull(toAddress, m_limits.perAddress, now) || isFull(fromSource, m_limits.perSource, now))
        return false;
    toAddress.push_back(now);
    fromSource.push_back(now);
    return true;
}

void MailLimiter::sweep(std::int64_t now)
{
    m_sinceSweep = 0;
    for (auto* table : {&m_byAddress, &m_bySource}) {
        std::erase_if(*table, [&](const auto& entry) {
            return entry.second.empty() || entry.second.back() <= now - m_limits.windowSeconds;
        });
    }
}

} // namespace server::accounts
