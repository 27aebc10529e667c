#pragma once
// Whether an address is a web page or file on the network: http or https,
// the scheme in any letter case. Addresses that come from outside (a
// server's answer, a stored link) are fetched or opened only when they are;
// anything else (file:, ftp:, gopher:, javascript:, ...) could read the
// device or reach what the app never meant to.

#include <string_view>

namespace platform {

// `prefix` is written in lower case.
inline bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

inline bool isWebAddress(std::string_view address)
{
    return startsWithIgnoringCase(address, "http://") || startsWithIgnoringCase(address, "https://");
}

} // namespace platform
