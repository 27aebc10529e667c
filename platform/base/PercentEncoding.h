#pragma once
// Percent-encoded text, as in links and HTML form bodies: "%2F" stands for
// one byte, "+" for a space.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The value of a hexadecimal digit, or -1.
inline int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The decoded bytes, or nothing when a "%" is not followed by two
// hexadecimal digits.
inline std::optional<std::string> decodePercentStrictly(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            decoded.push_back(' ');
        } else if (c == '%') {
            int high = i + 1 < text.size() ? hexDigitValue(text[i + 1]) : -1;
            int low = i + 2 < text.size() ? hexDigitValue(text[i + 2]) : -1;
            if (high < 0 || low < 0)
                return std::nullopt;
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            decoded.push_back(c);
        }
    }
    return decoded;
}

} // namespace platform
