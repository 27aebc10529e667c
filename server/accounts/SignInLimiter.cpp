#include "server/accounts/SignInLimiter.h"

namespace server::accounts {

void SignInLimiter::forgetOld(std::deque<std::int64_t>& failures, std::int64_t now) const
{
    while (!failures.empty() && failures.front() <= now - m_windowSeconds)
        failures.pop_front();
}

bool SignInLimiter::isLimited(std::int64_t accountId, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    auto found = m_failures.find(accountId);
    if (found == m_failures.end())
        return false;
    forgetOld(found->second, now);
    if (found->second.empty()) {
        m_failures.erase(found);
        return false;
    }
    return static_cast<int>(found->second.size()) >= m_maxFailures;
}

void SignInLimiter::recordFailure(std::int64_t accountId, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    auto& failures = m_failures[accountId];
    forgetOld(failures, now);
    failures.push_back(now);
}

void SignInLimiter::clear(std::int64_t accountId)
{
    std::lock_guard lock(m_mutex);
    m_failures.erase(accountId);
}

} // namespace server::accounts
