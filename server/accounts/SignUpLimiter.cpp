#include "server/accounts/SignUpLimiter.h"

#include <algorithm>

namespace server::accounts {

namespace {

constexpr std::uint64_t takesBetweenSweeps = 4096;

} // namespace

bool SignUpLimiter::take(const std::string& source, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    if (++m_sinceSweep >= takesBetweenSweeps)
        sweep(now);
    auto& times = m_bySource[source];
    while (!times.empty() && times.front() <= now - m_limits.windowSeconds)
        times.pop_front();
    if (static_cast<int>(times.size()) >= m_limits.perSource)
        return false;
    times.push_back(now);
    return true;
}

void SignUpLimiter::giveBack(const std::string& source, std::int64_t takenAt)
{
    std::lock_guard lock(m_mutex);
    auto found = m_bySource.find(source);
    if (found == m_bySource.end())
        return;
    auto& times = found->second;
    if (auto place = std::find(times.rbegin(), times.rend(), takenAt); place != times.rend())
        times.erase(std::next(place).base());
}

void SignUpLimiter::sweep(std::int64_t now)
{
    m_sinceSweep = 0;
    std::erase_if(m_bySource, [&](const auto& entry) {
        return entry.second.empty() || entry.second.back() <= now - m_limits.windowSeconds;
    });
}

} // namespace server::accounts
