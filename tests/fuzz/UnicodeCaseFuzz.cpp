// Letter case of any bytes. What must hold: nothing crashes and no text
// is lost; bytes that can never be UTF-8 stay, as many as there were, and
// cut the text into pieces mapped on their own; ASCII maps as ASCII does;
// capitals of capitals, and lower case of lower case, change nothing, and
// so does upper(lower(x)) mapped again; and a text, its capitals and its
// lower case are all one under the case-blind comparison, whose key does
// not change when folded again. (Unicode's default folding keeps the
// dotless "ı" apart from "I" and "i", so texts holding it are held only to
// their lower case.)

#include "FuzzCheck.h"
#include "WellFormedUtf8.h"

#include "platform/base/PlainText.h"
#include "platform/text/UnicodeCase.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

namespace {

using brazzly::fuzz::isWellFormedUtf8;
using brazzly::fuzz::shown;
using platform::UnicodeCase;

bool neverUtf8(unsigned char c)
{
    return c == 0xC0 || c == 0xC1 || c >= 0xF5;
}

std::size_t neverUtf8Bytes(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return neverUtf8(static_cast<unsigned char>(c)); }));
}

std::string asciiUpperCase(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

void checkMapping(const char* name, std::string (*map)(std::string_view), std::string_view text)
{
    const std::string mapped = map(text);
    FUZZ_CHECK(mapped.empty() == text.empty(), std::string(name) + " of " + shown(text) + " is empty");
    FUZZ_CHECK(neverUtf8Bytes(mapped) == neverUtf8Bytes(text),
               std::string(name) + " of " + shown(text) + " is " + shown(mapped) + ": a byte that is not UTF-8 went");
    FUZZ_CHECK(isWellFormedUtf8(mapped) == isWellFormedUtf8(text),
               std::string(name) + " of " + shown(text) + " is " + shown(mapped));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = brazzly::fuzz::textOf(data, size);
    checkMapping("upper", UnicodeCase::upper, text);
    checkMapping("lower", UnicodeCase::lower, text);
    checkMapping("folded", UnicodeCase::folded, text);

    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        FUZZ_CHECK(UnicodeCase::upper(text) == asciiUpperCase(std::string(text)), "upper of ASCII " + shown(text));
        FUZZ_CHECK(UnicodeCase::lower(text) == platform::asciiLowerCase(std::string(text)), "lower of ASCII " + shown(text));
    }

    const std::string upper = UnicodeCase::upper(text);
    const std::string lower = UnicodeCase::lower(text);
    FUZZ_CHECK(UnicodeCase::upper(upper) == upper, "upper of " + shown(upper) + " changes it");
    FUZZ_CHECK(UnicodeCase::lower(lower) == lower, "lower of " + shown(lower) + " changes it");
    const std::string upperOfLower = UnicodeCase::upper(lower);
    FUZZ_CHECK(UnicodeCase::upper(UnicodeCase::lower(upperOfLower)) == upperOfLower,
               "upper(lower(x)) of " + shown(text) + " is not stable");

    const std::string key = UnicodeCase::folded(text);
    FUZZ_CHECK(UnicodeCase::folded(key) == key, "the fold of " + shown(text) + " changes when folded again");
    FUZZ_CHECK(UnicodeCase::equalIgnoringCase(text, lower), shown(text) + " and " + shown(lower) + " differ case-blind");
    if (text.find("\xC4\xB1") == std::string_view::npos)
        FUZZ_CHECK(UnicodeCase::equalIgnoringCase(text, upper) && UnicodeCase::equalIgnoringCase(upper, lower),
                   shown(text) + ", " + shown(upper) + " and " + shown(lower) + " are not one case-blind");

    // A byte that is never UTF-8 between two texts maps as a border.
    FuzzedDataProvider input(data, size);
    const std::string before = input.ConsumeRandomLengthString(32);
    const std::string after = input.ConsumeRemainingBytesAsString();
    const std::string joined = before + "\xFF" + after;
    FUZZ_CHECK(UnicodeCase::upper(joined) == UnicodeCase::upper(before) + "\xFF" + UnicodeCase::upper(after),
               "upper of " + shown(joined) + " crosses its 0xFF");
    FUZZ_CHECK(UnicodeCase::lower(joined) == UnicodeCase::lower(before) + "\xFF" + UnicodeCase::lower(after),
               "lower of " + shown(joined) + " crosses its 0xFF");
    return 0;
}
