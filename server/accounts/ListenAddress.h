#pragma once
// The address a server listens on, from the host it was given: resolved
// the way the HTTP layer resolves it (a passive lookup, the first result
// bound), so what is checked is what is bound.
//
// Loopback is 127.0.0.0/8 and ::1 (also as an IPv4-mapped address);
// "localhost" is whatever it resolves to. 0.0.0.0, :: and every other
// address are not.

#include "platform/base/Result.h"

#include <string>

namespace server::accounts {

class ListenAddress {
public:
    // The numeric address the HTTP layer would bind for `host`.
    static platform::Result<std::string> resolve(const std::string& host);
    // Whether every address `host` resolves to is loopback; false when it
    // resolves to none.
    static bool isLoopback(const std::string& host);
};

} // namespace server::accounts
