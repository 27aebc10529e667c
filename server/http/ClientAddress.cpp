/*
 * Works out which address a request came from, given the peer and the forwarded-for list.
 * Addresses are brought to one canonical text form, so that the listed proxies in m_trusted can be
 * compared as plain strings. The forwarded list counts only when the peer itself is a listed
 * proxy.
 */
#include "server/http/ClientAddress.h"

#include "platform/base/PlainText.h"

#include <algorithm>

#include <arpa/inet.h>

namespace server::http {

namespace {

// The address in canonical text form, or "" when it is not an address.
std::string canonical(std::string_view text)
{
    std::string plain(text);
    // Strips the brackets that may surround an IPv6 address, since inet_pton rejects them.
    if (plain.size() >= 2 && plain.front() == '[' && plain.back() == ']')
        plain = plain.substr(1, plain.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, plain.c_str(), &v4) == 1) {
        char shown[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &v4, shown, sizeof shown);
        return shown;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, plain.c_str(), &v6) == 1) {
        // An IPv4 address mapped into IPv6 keeps its four bytes at 12 to 15; shown as plain IPv4,
        // it matches the same address written the usual way.
        if (IN6_IS_ADDR_V4MAPPED(&v6)) {
            in_addr mapped{};
            std::copy(v6.s6_addr + 12, v6.s6_addr + 16, reinterpret_cast<unsigned char*>(&mapped));
            char shown[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &mapped, shown, sizeof shown);
            return shown;
        }
        char shown[INET6_ADDRSTRLEN] = {};
        inet_ntop(AF_INET6, &v6, shown, sizeof shown);
        return shown;
    }
    return {};
}

} // namespace

bool ClientAddress::isAddress(std::string_view text)
{
    return !canonical(text).empty();
}

ClientAddress::ClientAddress(std::vector<std::string> trustedProxies)
{
    for (const std::string& proxy : trustedProxies) {
        std::string address = canonical(proxy);
        // Entries that do not parse as a single address, such as host names, are left out.
        if (!address.empty())
            m_trusted.push_back(std::move(address));
    }
}

std::string ClientAddress::normalised(std::string_view address)
{
    std::string shown = canonical(address);
    return shown.empty() ? std::string(address) : shown;
}

std::string ClientAddress::sourceOf(std::string_view address)
{
    std::string plain = normalised(address);
    in6_addr v6{};
    if (inet_pton(AF_INET6, plain.c_str(), &v6) != 1)
        return plain;
    // Keeps the first 8 of 16 bytes, so all IPv6 addresses in one /64 network share a source. IPv4
    // addresses and unparsable text have already been returned whole.
    std::fill(v6.s6_addr + 8, v6.s6_addr + 16, 0);
    char shown[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &v6, shown, sizeof shown);
    return std::string(shown) + "/64";
}

bool ClientAddress::isTrusted(std::string_view address) const
{
    return std::find(m_trusted.begin(), m_trusted.end(), address) != m_trusted.end();
}

std::string ClientAddress::of(std::string_view peer, std::string_view forwardedFor) const
{
    std::string client = normalised(peer);
    if (m_trusted.empty() || !isTrusted(client))
        return client;
    // Right to left: each trusted hop vouches for the one before it.
    std::size_t end = forwardedFor.size();
    // With a length of 20 and a comma at 9, the first hop is characters 10 to 19; end then becomes
    // 9 and the next hop is 0 to 8. An unreadable hop ends the walk with the last good address,
    // and if every hop is a listed proxy the leftmost one is returned.
    while (end > 0) {
        std::size_t comma = forwardedFor.rfind(',', end - 1);
        std::size_t start = comma == std::string_view::npos ? 0 : comma + 1;
        std::string hop = canonical(platform::trimBlanks(forwardedFor.substr(start, end - start)));
        if (hop.empty())
            return client;
        client = hop;
        if (!isTrusted(hop))
            return client;
        if (comma == std::string_view::npos)
            break;
        end = comma;
    }
    return client;
}

} // namespace server::http
