#pragma once
// The signed-in session as the client holds it: in memory only, never
// written anywhere, never logged.

#include <string>

namespace platform {

struct AuthSession {
    std::string idToken;
    std::string refreshToken;
    // On the client's clock (seconds).
    double idTokenExpiresAt = 0.0;

    // Renewed a minute early, so a token never expires on its way.
    bool idTokenExpiresSoon(double now) const { return now >= idTokenExpiresAt - 60.0; }
};

} // namespace platform
