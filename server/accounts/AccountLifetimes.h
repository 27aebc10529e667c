#pragma once
// How long the service's secrets work, in seconds.

#include <cstdint>

namespace server::accounts {

struct AccountLifetimes {
    std::int64_t idToken = 60 * 60;
    std::int64_t refreshToken = 30 * 24 * 60 * 60;
    std::int64_t verifyLink = 24 * 60 * 60;
    std::int64_t resetLink = 60 * 60;
    // Deleting an account needs a password check at most this long ago.
    std::int64_t recentLogin = 5 * 60;
    // A replaced refresh token works once more for this long (an app killed
    // before it kept the new one).
    std::int64_t refreshGrace = 5 * 60;
};

} // namespace server::accounts
