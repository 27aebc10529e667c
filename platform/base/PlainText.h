#pragma once
// Small text helpers that several folders need: blanks trimmed off both
// ends, ASCII letters in lower case for protocol and settings words
// (content types, file extensions, e-mail addresses; other letters are left
// as they are), and a text split at its spaces. Text that people read or
// type changes case through platform/text/UnicodeCase.h.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline std::string trimBlanks(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(blanks);
    return std::string(text.substr(begin, end - begin + 1));
}

inline std::string asciiLowerCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The pieces between single spaces: two spaces in a row give an empty
// piece, as recipe titles are counted.
inline std::vector<std::string> splitAtSpaces(std::string_view text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        auto space = text.find(' ', start);
        if (space == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, space - start));
        start = space + 1;
    }
}

} // namespace platform
