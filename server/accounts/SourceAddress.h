#pragma once
// Where a request came from, as the service counts it for its limits: an
// IPv4 address as it is, an IPv4 address written as IPv6 ("::ffff:…") as
// the IPv4 one, and an IPv6 address by its /64 prefix, since one machine
// is usually given a whole /64 and could otherwise count as millions of
// sources. Anything else (an empty address in tests, a name) is taken as
// given, cut to a sane length.

#include <string>
#include <string_view>

namespace server::accounts {

class SourceAddress {
public:
    static std::string keyOf(std::string_view remoteAddress);
};

} // namespace server::accounts
