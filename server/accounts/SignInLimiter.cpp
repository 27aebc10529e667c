#include "server/accounts/SignInLimiter.h"

#include <algorithm>

namespace server::accounts {

namespace {

// Old entries are dropped as they are looked at; every so many failures
// and waiting places the whole table is swept, so addresses that never
// come back go too.
constexpr std::uint64_t changesBetweenSweeps = 4096;

} // namespace

std::string SignInLimiter::pairKey(const std::string& account, const std::string& source)
{
    // Account keys are e-mail addresses and never hold a line break.
    return account + '\n' + source;
}

void SignInLimiter::dropBefore(Times& times, std::int64_t oldest)
{
    times.erase(times.begin(), std::find_if(times.begin(), times.end(), [&](std::int64_t time) { return time > oldest; }));
}

int SignInLimiter::countSince(const Times& times, std::int64_t oldest)
{
    return static_cast<int>(std::count_if(times.rbegin(), times.rend(), [&](std::int64_t time) { return time > oldest; }));
}

std::int64_t SignInLimiter::pairWindow() const
{
    return std::max(m_limits.sourceWindow, m_limits.accountWindow);
}

std::int64_t SignInLimiter::delayAfter(int failures) const
{
    const int past = failures - m_limits.freeFailures;
    if (past < 0)
        return 0;
    std::int64_t delay = std::max<std::int64_t>(1, m_limits.firstDelay);
    for (int i = 0; i < past && delay < m_limits.longestDelay; ++i)
        delay *= 2;
    return std::min(delay, m_limits.longestDelay);
}

bool SignInLimiter::isTrusted(const std::string& account, const std::string& source, std::int64_t now) const
{
    auto sources = m_trusted.find(account);
    if (sources == m_trusted.end())
        return false;
    auto found = sources->second.find(source);
    return found != sources->second.end() && found->second > now - m_limits.trustSeconds;
}

SignInLimiter::Verdict SignInLimiter::check(const std::string& account, const std::string& source, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    int failuresHere = 0;
    if (auto here = m_bySource.find(pairKey(account, source)); here != m_bySource.end()) {
        dropBefore(here->second, now - pairWindow());
        if (countSince(here->second, now - m_limits.sourceWindow) >= m_limits.failuresPerSource)
            return Verdict::limitedHere;
        failuresHere = countSince(here->second, now - m_limits.accountWindow);
    }
    auto all = m_byAccount.find(account);
    if (all == m_byAccount.end())
        return Verdict::allowed;
    dropBefore(all->second, now - m_limits.accountWindow);
    const int failures = static_cast<int>(all->second.size());
    if (failures < m_limits.freeFailures)
        return Verdict::allowed;
    // A trusted address skips the wait only while it has not failed often
    // itself: someone sharing the owner's address gets no endless tries.
    if (isTrusted(account, source, now) && failuresHere < m_limits.freeFailures)
        return Verdict::allowed;
    if (hasWaited(account, source, now))
        return Verdict::allowed;
    return now - all->second.back() >= delayAfter(failures) ? Verdict::allowed : Verdict::slowedDown;
}

bool SignInLimiter::isExpired(const Place& place, std::int64_t now) const
{
    return place.since <= now - 2 * m_limits.longestDelay;
}

bool SignInLimiter::hasWaited(const std::string& account, const std::string& source, std::int64_t now)
{
    WaitingRoom& room = m_waiting[account];
    dropBefore(room.failures, now - m_limits.accountWindow);
    auto found = room.places.find(source);
    if (found == room.places.end()) {
        if (static_cast<int>(room.places.size()) >= m_limits.waitingPerAccount)
            return false;
        room.places.emplace(source, Place{now, false});
        if (++m_changesSinceSweep >= changesBetweenSweeps)
            sweep(now);
        return false;
    }
    Place& place = found->second;
    if (isExpired(place, now)) {
        place = Place{now, false};
        return false;
    }
    const int roomFailures = static_cast<int>(room.failures.size());
    if (now - place.since < delayAfter(m_limits.freeFailures + roomFailures))
        return false;
    place.admitted = true;
    return true;
}

bool SignInLimiter::leave(const std::string& account, const std::string& source)
{
    auto room = m_waiting.find(account);
    if (room == m_waiting.end())
        return false;
    auto place = room->second.places.find(source);
    if (place == room->second.places.end())
        return false;
    const bool admitted = place->second.admitted;
    room->second.places.erase(place);
    return admitted;
}

void SignInLimiter::recordFailure(const std::string& account, const std::string& source, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    auto& here = m_bySource[pairKey(account, source)];
    dropBefore(here, now - pairWindow());
    here.push_back(now);
    auto& all = m_byAccount[account];
    dropBefore(all, now - m_limits.accountWindow);
    all.push_back(now);
    // A wrong password waits again from the start, and after a wait it
    // makes every address's wait longer.
    if (leave(account, source))
        m_waiting[account].failures.push_back(now);
    if (++m_changesSinceSweep >= changesBetweenSweeps)
        sweep(now);
}

void SignInLimiter::recordSuccess(const std::string& account, const std::string& source, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    m_bySource.erase(pairKey(account, source));
    leave(account, source);
    auto& sources = m_trusted[account];
    sources[source] = now;
    while (static_cast<int>(sources.size()) > std::max(1, m_limits.trustedPerAccount)) {
        auto oldest = std::min_element(sources.begin(), sources.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
        sources.erase(oldest);
    }
}

void SignInLimiter::forget(const std::string& account)
{
    std::lock_guard lock(m_mutex);
    const std::string prefix = account + '\n';
    std::erase_if(m_bySource, [&](const auto& entry) { return entry.first.rfind(prefix, 0) == 0; });
    m_byAccount.erase(account);
    m_trusted.erase(account);
    m_waiting.erase(account);
}

void SignInLimiter::sweep(std::int64_t now)
{
    m_changesSinceSweep = 0;
    // A table whose newest entry is old has nothing left to count.
    std::erase_if(m_bySource, [&](const auto& entry) {
        return entry.second.empty() || entry.second.back() <= now - pairWindow();
    });
    std::erase_if(m_byAccount, [&](const auto& entry) {
        return entry.second.empty() || entry.second.back() <= now - m_limits.accountWindow;
    });
    for (auto& [account, sources] : m_trusted)
        std::erase_if(sources, [&](const auto& source) { return source.second <= now - m_limits.trustSeconds; });
    std::erase_if(m_trusted, [](const auto& entry) { return entry.second.empty(); });
    for (auto& [account, room] : m_waiting) {
        std::erase_if(room.places, [&](const auto& place) { return isExpired(place.second, now); });
        dropBefore(room.failures, now - m_limits.accountWindow);
    }
    std::erase_if(m_waiting, [](const auto& entry) { return entry.second.places.empty() && entry.second.failures.empty(); });
}

} // namespace server::accounts
