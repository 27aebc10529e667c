#pragma once
// Letter case of UTF-8 text in any alphabet, for texts that people read or
// type: headings in capitals, search words in lower case, names compared
// whatever their case. Full Unicode rules ("straße" in capitals is
// "STRASSE", a Greek word ends in "ς" in lower case); characters without
// case (digits, emoji) stay as they are.
//
// Bytes that are not valid UTF-8 are kept as they are, never replaced or
// dropped, so a damaged name still reads back the way it came.
//
// Protocol words (header names, content types, file extensions) are ASCII
// and compare with platform::asciiLowerCase instead.

#include <string>
#include <string_view>

namespace platform {

class UnicodeCase {
public:
    static std::string upper(std::string_view text);
    static std::string lower(std::string_view text);

    // A form in which texts that differ only in letter case, or in how an
    // accented letter is composed, are the same bytes: for comparing and
    // for search keys, never for showing.
    static std::string folded(std::string_view text);

    static bool equalIgnoringCase(std::string_view a, std::string_view b);
};

} // namespace platform
