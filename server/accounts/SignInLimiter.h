#pragma once
// Failed sign-ins per account in a sliding window: after `maxFailures`
// failures within `windowSeconds`, further attempts on that account are
// refused without looking at the password until the oldest failure leaves
// the window. A successful sign-in clears the account's count.
//
// Kept in memory: a restart forgets the counts, which only gives an
// attacker one more window. Safe to use from many threads.

#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace server::accounts {

class SignInLimiter {
public:
    explicit SignInLimiter(int maxFailures = 10, std::int64_t windowSeconds = 60)
        : m_maxFailures(maxFailures), m_windowSeconds(windowSeconds)
    {
    }

    bool isLimited(std::int64_t accountId, std::int64_t now);
    void recordFailure(std::int64_t accountId, std::int64_t now);
    void clear(std::int64_t accountId);

private:
    void forgetOld(std::deque<std::int64_t>& failures, std::int64_t now) const;

    int m_maxFailures;
    std::int64_t m_windowSeconds;
    std::mutex m_mutex;
    std::unordered_map<std::int64_t, std::deque<std::int64_t>> m_failures;
};

} // namespace server::accounts
