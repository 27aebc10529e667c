#pragma once
// Well-formed UTF-8 by the table of byte ranges in the Unicode standard
// (no overlong forms, no surrogates, nothing past U+10FFFF): an oracle the
// targets hold the code's own decoders to, written apart from them.

#include <string_view>

namespace brazzly::fuzz {

inline bool isWellFormedUtf8(std::string_view text)
{
    auto in = [](unsigned char c, unsigned low, unsigned high) { return c >= low && c <= high; };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        auto at = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
        std::size_t length = 0;
        if (b0 <= 0x7F)
            length = 1;
        else if (in(b0, 0xC2, 0xDF))
            length = in(at(1), 0x80, 0xBF) ? 2 : 0;
        else if (b0 == 0xE0)
            length = in(at(1), 0xA0, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
        else if (in(b0, 0xE1, 0xEC) || in(b0, 0xEE, 0xEF))
            length = in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
        else if (b0 == 0xED)
            length = in(at(1), 0x80, 0x9F) && in(at(2), 0x80, 0xBF) ? 3 : 0;
        else if (b0 == 0xF0)
            length = in(at(1), 0x90, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
        else if (in(b0, 0xF1, 0xF3))
            length = in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
        else if (b0 == 0xF4)
            length = in(at(1), 0x80, 0x8F) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

} // namespace brazzly::fuzz
