#pragma once
// A tiny 5 x 7 pixel font of capital letters, digits and "&", enough to
// write a recipe's initials on its generated picture without loading a
// font file.

#include <array>
#include <cstdint>

namespace server {

class LetterGlyphs {
public:
    static constexpr int width = 5;
    static constexpr int height = 7;

    // Seven rows, top first; bit 4 of each row is the leftmost pixel.
    using Glyph = std::array<std::uint8_t, height>;

    // The glyph of an upper-case letter, a digit or "&"; nothing else has one.
    static const Glyph* find(char c);
};

} // namespace server
