#include "platform/text/UnicodeCase.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(UnicodeCase, MapsLettersOfEveryAlphabetAndKeepsTheRest)
{
    struct Case {
        const char* what;
        std::string text;
        std::string upper;
        std::string lower;
    };
    const Case cases[] = {
        {"French accents", "pâté", "PÂTÉ", "pâté"},
        {"French accents in capitals", "PÂTÉ", "PÂTÉ", "pâté"},
        {"a grave accent", "Crème", "CRÈME", "crème"},
        {"sharp s has no capital of its own", "straße", "STRASSE", "straße"},
        {"Greek, with the final sigma", "ΣΟΥΒΛΑΚΙ ΟΔΟΣ", "ΣΟΥΒΛΑΚΙ ΟΔΟΣ", "σουβλακι οδος"},
        {"Cyrillic", "Шашлык", "ШАШЛЫК", "шашлык"},
        {"emoji and digits stay", "🔥 BBQ 2", "🔥 BBQ 2", "🔥 bbq 2"},
        {"invalid bytes are kept", "a\xff\xfe B\xc3", "A\xff\xfe B\xc3", "a\xff\xfe b\xc3"},
        {"a lone continuation byte", "\x80z", "\x80Z", "\x80z"},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnicodeCase::upper(c.text), c.upper) << c.what;
        EXPECT_EQ(UnicodeCase::lower(c.text), c.lower) << c.what;
    }
}

TEST(UnicodeCase, ComparesIgnoringCaseAndHowAccentsAreComposed)
{
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    const Case cases[] = {
        {"pâté", "PÂTÉ", true},
        {"crème", "CRÈME", true},
        {"straße", "STRASSE", true},
        {"ΟΔΟΣ", "οδος", true},
        {"ШАШЛЫК", "шашлык", true},
        {"pa\u0302te\u0301", "PÂTÉ", true}, // accents typed as combining marks
        {"🔥", "🔥", true},
        {"a\xff", "A\xff", true},
        {"pâté", "pate", false},
        {"a\xff", "a\xfe", false},
        {"crème", "creme", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnicodeCase::equalIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

// What search relies on, for texts whose mapping is not one letter to one.
TEST(UnicodeCase, CapitalsAndSmallLettersOfATextCompareAsTheText)
{
    const std::string texts[] = {
        "\u03b1\u0345\u035f", // a mark whose capital is a letter, before a mark of lower class
        "\u0390",               // a capital that comes out in three pieces
        "pa\u0302te\u0301",     // accents typed as combining marks
        "\xf2\x85\x85\u0345\u035f\x9f", // the same behind and before ill-formed bytes
    };
    for (const std::string& text : texts) {
        const std::string upper = UnicodeCase::upper(text);
        const std::string lower = UnicodeCase::lower(text);
        EXPECT_TRUE(UnicodeCase::equalIgnoringCase(text, upper)) << text;
        EXPECT_TRUE(UnicodeCase::equalIgnoringCase(text, lower)) << text;
        EXPECT_EQ(UnicodeCase::upper(upper), upper) << text;
        EXPECT_EQ(UnicodeCase::lower(lower), lower) << text;
    }
    EXPECT_EQ(UnicodeCase::upper("pa\u0302te\u0301"), "PÂTÉ");
}

} // namespace
} // namespace platform
