/*
 * Turns an address into a counting key by parsing it and writing the bytes back as text, so
 * different spellings of one address share a key.
 */
#include "server/accounts/SourceAddress.h"

#include <arpa/inet.h>

#include <cstring>

namespace server::accounts {

namespace {

constexpr std::size_t longestKey = 64;

bool isMappedIpv4(const unsigned char (&bytes)[16])
{
    static const unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(bytes, prefix, sizeof prefix) == 0;
}

} // namespace

std::string SourceAddress::keyOf(std::string_view remoteAddress)
{
    std::string address(remoteAddress.substr(0, longestKey));
    // "[::1]" becomes "::1"; the size check leaves a bare "[]" alone.
    if (address.size() > 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    unsigned char bytes[16] = {};
    if (inet_pton(AF_INET, address.c_str(), bytes) == 1) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, bytes, text, sizeof text);
        return text;
    }
    if (inet_pton(AF_INET6, address.c_str(), bytes) != 1)
        return address;
    char text[INET6_ADDRSTRLEN] = {};
    if (isMappedIpv4(bytes)) {
        inet_ntop(AF_INET, bytes + 12, text, sizeof text);
        return text;
    }
    // Clears the lower 64 bits, so 2001:db8:1:2:3:4:5:6 and its neighbours all become
    // "2001:db8:1:2::/64".
    std::memset(bytes + 8, 0, 8);
    inet_ntop(AF_INET6, bytes, text, sizeof text);
    return std::string(text) + "/64";
}

} // namespace server::accounts
