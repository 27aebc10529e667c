#pragma once
// Small UTF-8 helpers for text editing: counting characters (code points)
// and finding where the n-th one starts.

#include <cstddef>
#include <string>

namespace platform::ui {

class Utf8 {
public:
    static int length(const std::string& text);
    // Byte index of the character at `index` (the end when past it).
    static std::size_t byteOffset(const std::string& text, int index);
    // The code point at `at` and how many bytes it takes; a malformed byte
    // counts as one character.
    static char32_t decode(const std::string& text, std::size_t at, std::size_t& length);
    static void append(std::string& text, char32_t character);
};

} // namespace platform::ui
