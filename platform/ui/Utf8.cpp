/*
 * Converts between code points and UTF-8 bytes and walks strings one character at a time. length
 * and byteOffset both step with decode, so they agree on what one character is, malformed bytes
 * included. append goes the other way and picks the byte count from the size of the value.
 */
#include "platform/ui/Utf8.h"

namespace platform::ui {

char32_t Utf8::decode(const std::string& s, std::size_t at, std::size_t& length)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(at);
    // The high bits of the lead byte tell how many bytes follow: 0xE2 >> 4 is 0xE, so two more. A
    // stray continuation byte such as 0x82 fits no pattern and gives -1.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    length = 1;
    if (extra < 0 || at + static_cast<std::size_t>(extra) >= s.size())
        return lead;
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
    // three extra bytes.
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        unsigned char next = byte(at + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80)
            return lead;
        cp = (cp << 6) | (next & 0x3F);
    }
    length = static_cast<std::size_t>(extra) + 1;
    return cp;
}

int Utf8::length(const std::string& text)
{
    int count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        std::size_t length = 1;
        decode(text, at, length);
        at += length;
    }
    return count;
}

std::size_t Utf8::byteOffset(const std::string& text, int index)
{
    std::size_t at = 0;
    for (int i = 0; i < index && at < text.size(); ++i) {
        std::size_t length = 1;
        decode(text, at, length);
        at += length;
    }
    return at;
}

void Utf8::append(std::string& text, char32_t cp)
{
    if (cp < 0x80) {
        text += static_cast<char>(cp);
    } else if (cp < 0x800) {
        text += static_cast<char>(0xC0 | (cp >> 6));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        text += static_cast<char>(0xE0 | (cp >> 12));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (cp >> 18));
        text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace platform::ui
