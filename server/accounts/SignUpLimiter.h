#pragma once
// How many accounts one source address may make: at most `perSource`
// within `windowSeconds`. A place is taken before the account is made and
// given back when it is not, so two sign-ups at once cannot both take the
// last one and a refused sign-up costs nothing.
//
// The counts are kept in a LimitStore, so every instance sharing the
// database counts the same sign-ups; taking a place is one transaction
// holding the source's lock. Safe to use from many threads.

#include "platform/base/Result.h"
#include "server/accounts/LimitStore.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace server::accounts {

class SignUpLimiter {
public:
    struct Limits {
        int perSource = 20;
        std::int64_t windowSeconds = 60 * 60;
    };

    SignUpLimiter(LimitStore& store, Limits limits) : m_store(store), m_limits(limits) {}

    // Takes a place for a new account from the source; false when its
    // share is made already.
    platform::Result<bool> take(const std::string& source, std::int64_t now);
    // Gives back the place taken at `takenAt` for an account not made.
    platform::Status giveBack(const std::string& source, std::int64_t takenAt);

private:
    LimitStore& m_store;
    Limits m_limits;
    std::atomic<std::uint64_t> m_sinceSweep{0};
};

} // namespace server::accounts
