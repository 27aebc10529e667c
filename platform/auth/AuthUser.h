#pragma once
// The signed-in user as the account service last described them.

#include <string>

namespace platform {

struct AuthUser {
    std::string userId;
    std::string email;
    // Empty when the user has none.
    std::string displayName;
    bool emailVerified = false;

    bool operator==(const AuthUser&) const = default;
};

} // namespace platform
