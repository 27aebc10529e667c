/*
 * Compares FormEncoding's output with fixed strings, one table row per test, and then runs each
 * byte from 0x80 to 0xFF through encodeComponent(). The table covers whole forms: order, repeated
 * names, separators and empty parts. The loop covers the escape format of single bytes.
 */
#include "platform/net/FormEncoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

namespace platform {
namespace {

struct EncodingCase {
    const char* what;
    // A list rather than a map, because order and repeated names are part of what is tested.
    std::vector<FormField> fields;
    const char* expected;

    // GoogleTest finds this by argument-dependent lookup and prints the description instead of the
    // struct's raw bytes.
    friend void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.what; }
};

class FormEncodingCases : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(FormEncodingCases, EncodesAsHtmlFormsDo)
{
    EXPECT_EQ(FormEncoding::encode(GetParam().fields), GetParam().expected) << GetParam().what;
}

// Tests are named case0, case1 and so on, since GoogleTest allows no spaces or commas in names.
// The row with a NUL passes its length, 6, because a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Forms, FormEncodingCases,
    ::testing::Values(
        EncodingCase{"no fields make an empty form", {}, ""},
        EncodingCase{"one field, no trailing separator", {{"name", "Brisket"}}, "name=Brisket"},
        EncodingCase{"fields keep their order", {{"id", "12"}, {"idlist", ":12:"}}, "id=12&idlist=%3A12%3A"},
        EncodingCase{"a repeated list field is sent once per element",
                     {{"items[]", "3"}, {"items[]", "1"}, {"items[]", "2"}},
                     "items%5B%5D=3&items%5B%5D=1&items%5B%5D=2"},
        EncodingCase{"space becomes plus, plus is escaped", {{"q", "salt & pepper+chilli"}},
                     "q=salt+%26+pepper%2Bchilli"},
        EncodingCase{"separators inside values are escaped", {{"a=b", "c&d=e"}}, "a%3Db=c%26d%3De"},
        EncodingCase{"a single quote is escaped", {{"name", "Mike's Ribs"}}, "name=Mike%27s+Ribs"},
        EncodingCase{"UTF-8 bytes are escaped one by one", {{"name", "Crème brûlée"}},
                     "name=Cr%C3%A8me+br%C3%BBl%C3%A9e"},
        EncodingCase{"unreserved marks stay, tilde and slash do not", {{"k", "a*b-c.d_e~f/g"}},
                     "k=a*b-c.d_e%7Ef%2Fg"},
        EncodingCase{"percent, newline and NUL are escaped", {{"k", std::string("50%\n\0x", 6)}},
                     "k=50%25%0A%00x"},
        EncodingCase{"empty names and values keep their separators", {{"", ""}, {"empty", ""}, {"", "v"}},
                     "=&empty=&=v"}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return "case" + std::to_string(info.index); });

TEST(FormEncoding, EscapesUseUpperCaseHexForEveryByteAbove0x7F)
{
    // The counter is an int, as a signed char could not hold these values.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const std::string encoded = FormEncoding::encodeComponent(std::string(1, static_cast<char>(byte)));
        // Room for the percent sign, two digits and the closing NUL: 0xE8 gives "%E8".
        char expected[4];
        std::snprintf(expected, sizeof expected, "%%%02X", byte);
        EXPECT_EQ(encoded, expected) << "byte " << byte;
    }
}

} // namespace
} // namespace platform
