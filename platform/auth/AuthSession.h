#pragma once
// The signed-in session as the client holds it, never logged. Only the
// refresh token is ever written anywhere (to the secure credential store,
// when the client has one).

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
