#pragma once
// How many accounts one source address may make: at most `perSource`
// within `windowSeconds`. A place is taken before the account is made and
// given back when it is not, so two sign-ups at once cannot both take the
// last one and a refused sign-up costs nothing.
//
// Kept in memory: a restart forgets the counts. Safe to use from many
// threads.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server::accounts {

class SignUpLimiter {
public:
    struct Limits {
        int perSource = 20;
        std::int64_t windowSeconds = 60 * 60;
    };

    SignUpLimiter() : SignUpLimiter(Limits{}) {}
    explicit SignUpLimiter(Limits limits) : m_limits(limits) {}

    // Takes a place for a new account from the source; false when its
    // share is made already.
    bool take(const std::string& source, std::int64_t now);
    // Gives back the place taken at `takenAt` for an account not made.
    void giveBack(const std::string& source, std::int64_t takenAt);

private:
    void sweep(std::int64_t now);

    Limits m_limits;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::deque<std::int64_t>> m_bySource;
    std::uint64_t m_sinceSweep = 0;
};

} // namespace server::accounts
