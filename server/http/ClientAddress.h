#pragma once
// Whose request it is. The connection's peer address, unless the peer is
// one of the configured proxies: then the client is the nearest address in
// X-Forwarded-For that is not a trusted proxy itself, read from the right,
// since only the entries our own proxies added can be believed. Without
// trusted proxies X-Forwarded-For is never read.

#include <string>
#include <string_view>
#include <vector>

namespace server::http {

class ClientAddress {
public:
    ClientAddress() = default;
    // Literal IPv4 or IPv6 addresses. Fails on anything else.
    static bool isAddress(std::string_view text);
    explicit ClientAddress(std::vector<std::string> trustedProxies);

    // "::ffff:192.0.2.1" as "192.0.2.1", other addresses as they are.
    static std::string normalised(std::string_view address);

    std::string of(std::string_view peer, std::string_view forwardedFor) const;

    // Whether the (normalised) address is one of the trusted proxies.
    bool isTrusted(std::string_view address) const;

    // What per-source limits count an address by: an IPv4 address as it
    // is, an IPv6 address by its /64 ("2001:db8::/64"), since one
    // subscriber usually holds a whole /64.
    static std::string sourceOf(std::string_view address);

private:

    std::vector<std::string> m_trusted;
};

} // namespace server::http
