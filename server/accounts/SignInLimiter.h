#pragma once
// Failed password checks, counted two ways, so that guessing is slow and a
// stranger cannot lock the owner out:
//
// * per account and source address: after `failuresPerSource` failures
//   within `sourceWindow` seconds, that address is refused for that
//   account, without a password check, until the oldest failure leaves the
//   window. Another address is not affected.
// * per account, over every address: past `freeFailures` failures within
//   `accountWindow` seconds, the account is slowed down. A try has its
//   password checked when a delay that doubles with every failure
//   (`firstDelay` up to `longestDelay`) has passed since the latest
//   failure, or when its own address has waited its turn: a wait from its
//   first try while the account was slowed, `firstDelay` at first and
//   doubling with every wrong password of an address let in so (up to
//   `longestDelay`). Nobody else's tries take an address's turn, so a
//   stranger guessing from ever new addresses gets one check per doubling
//   delay while the owner on an address of their own gets in after a short
//   wait; a stranger who waits at each of many addresses makes the wait
//   grow for all. A wrong password starts its address's wait again.
//   Addresses the account has signed in from successfully within
//   `trustSeconds` skip both (while they have fewer than `freeFailures`
//   failures of their own in the window).
//
// Accounts are named by their address key, so an address without an
// account is limited exactly like one with (nothing to learn from the
// answers). A success clears its own address's count and trusts it.
//
// The counts are kept in a LimitStore, so every instance sharing the
// database counts the same failures; each call is one transaction holding
// the account's lock. Safe to use from many threads.

#include "platform/base/Result.h"
#include "server/accounts/LimitStore.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace server::accounts {

class SignInLimiter {
public:
    struct Limits {
        int failuresPerSource = 10;
        std::int64_t sourceWindow = 60;
        int freeFailures = 20;
        std::int64_t accountWindow = 60 * 60;
        std::int64_t firstDelay = 2;
        std::int64_t longestDelay = 10 * 60;
        std::int64_t trustSeconds = 30 * 24 * 60 * 60;
        // Addresses trusted per account; the oldest is forgotten first.
        int trustedPerAccount = 8;
        // Addresses waiting their turn per account; past it a newcomer
        // gets no place until one leaves. A place is kept for twice the
        // longest delay.
        int waitingPerAccount = 4096;
    };

    enum class Verdict {
        allowed,
        // Too many failures from this address for this account.
        limitedHere,
        // Too many failures for this account; wait for the delay.
        slowedDown,
    };

    SignInLimiter(LimitStore& store, Limits limits) : m_store(store), m_limits(limits) {}

    platform::Result<Verdict> check(const std::string& account, const std::string& source, std::int64_t now);
    platform::Status recordFailure(const std::string& account, const std::string& source, std::int64_t now);
    platform::Status recordSuccess(const std::string& account, const std::string& source, std::int64_t now);
    // Forgets everything about the account (it was deleted).
    platform::Status forget(const std::string& account);

    // The wait past the free failures after `failures` of them.
    std::int64_t delayAfter(int failures) const;

private:
    platform::Result<Verdict> decide(LimitRecords& records, const std::string& account, const std::string& source,
                                     std::int64_t now);
    // Whether the address has waited its turn; gives it a place when it
    // has none.
    platform::Result<bool> hasWaited(LimitRecords& records, const std::string& account, const std::string& source,
                                     std::int64_t now);
    // How long a pair's failures are kept: both counts are read from them.
    std::int64_t pairWindow() const;
    bool isExpired(std::int64_t placeSince, std::int64_t now) const;
    platform::Status sweepNow(LimitRecords& records, std::int64_t now);
    platform::Status inTransaction(const std::string& account, std::int64_t now, const LimitStore::Work& work);

    LimitStore& m_store;
    Limits m_limits;
    std::atomic<std::uint64_t> m_changesSinceSweep{0};
};

} // namespace server::accounts
