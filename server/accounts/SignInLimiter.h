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
// Kept in memory: a restart forgets the counts. Safe to use from many
// threads.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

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

    SignInLimiter() : SignInLimiter(Limits{}) {}
    explicit SignInLimiter(Limits limits) : m_limits(limits) {}

    Verdict check(const std::string& account, const std::string& source, std::int64_t now);
    void recordFailure(const std::string& account, const std::string& source, std::int64_t now);
    void recordSuccess(const std::string& account, const std::string& source, std::int64_t now);
    // Forgets everything about the account (it was deleted).
    void forget(const std::string& account);

    // The wait past the free failures after `failures` of them.
    std::int64_t delayAfter(int failures) const;

private:
    static std::string pairKey(const std::string& account, const std::string& source);
    // Failure times, oldest first. A vector, not a deque: a deque takes
    // half a kilobyte for its first time, and every address typed at the
    // sign-in (an account or not) has a table of its own for an hour.
    using Times = std::vector<std::int64_t>;
    static void dropBefore(Times& times, std::int64_t oldest);
    static int countSince(const Times& times, std::int64_t oldest);
    // How long a pair's failures are kept: both counts are read from them.
    std::int64_t pairWindow() const;
    bool isTrusted(const std::string& account, const std::string& source, std::int64_t now) const;
    struct Place {
        // When the address first tried while the account was slowed.
        std::int64_t since = 0;
        // Let in after its wait: a failure now makes the wait longer.
        bool admitted = false;
    };
    struct WaitingRoom {
        std::unordered_map<std::string, Place> places;
        // Failures of addresses let in after their wait.
        Times failures;
    };

    // Whether the address has waited its turn; gives it a place when it
    // has none.
    bool hasWaited(const std::string& account, const std::string& source, std::int64_t now);
    // Gives up the address's place; true when it had been let in.
    bool leave(const std::string& account, const std::string& source);
    bool isExpired(const Place& place, std::int64_t now) const;
    void sweep(std::int64_t now);

    Limits m_limits;
    std::mutex m_mutex;
    std::unordered_map<std::string, Times> m_bySource;
    std::unordered_map<std::string, Times> m_byAccount;
    // account -> source -> last successful sign-in.
    std::unordered_map<std::string, std::map<std::string, std::int64_t>> m_trusted;
    std::unordered_map<std::string, WaitingRoom> m_waiting;
    std::uint64_t m_changesSinceSweep = 0;
};

} // namespace server::accounts
