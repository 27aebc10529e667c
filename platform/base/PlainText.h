#pragma once
// Small text helpers that several folders need: blanks trimmed off both
// ends, and ASCII letters in lower case (e-mail addresses compare this way;
// other letters are left as they are).

#include <string>
#include <string_view>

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

} // namespace platform
