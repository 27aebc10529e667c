#include "platform/text/UnicodeCase.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>

#include <cstdint>
#include <limits>

namespace platform {

namespace {

// ICU passes ill-formed UTF-8 through unchanged; on any other failure the
// text is kept as it was rather than lost.
template <class Mapping>
std::string mapped(std::string_view text, Mapping mapping)
{
    if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        return std::string(text);
    std::string result;
    result.reserve(text.size());
    icu::StringByteSink<std::string> sink(&result);
    UErrorCode error = U_ZERO_ERROR;
    mapping(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, error);
    if (U_FAILURE(error))
        return std::string(text);
    return result;
}

std::string composed(std::string_view text)
{
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(error);
    if (U_FAILURE(error) || !nfc)
        return std::string(text);
    return mapped(text, [nfc](icu::StringPiece piece, icu::ByteSink& sink, UErrorCode& status) {
        nfc->normalizeUTF8(0, piece, sink, nullptr, status);
    });
}

} // namespace

// Composed before mapping: with combining marks out of their canonical
// order (U+0345 before another mark) a mapping of the raw text would not
// fold like the text itself. Composed after: a capital may come out in
// pieces ("ΐ" is "Ϊ́" typed as three), and mapping again must not change it.
std::string UnicodeCase::upper(std::string_view text)
{
    return composed(mapped(composed(text), [](icu::StringPiece piece, icu::ByteSink& sink, UErrorCode& status) {
        icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
    }));
}

std::string UnicodeCase::lower(std::string_view text)
{
    return composed(mapped(composed(text), [](icu::StringPiece piece, icu::ByteSink& sink, UErrorCode& status) {
        icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
    }));
}

std::string UnicodeCase::folded(std::string_view text)
{
    // Composed before and after folding: a letter typed as "e" plus a
    // combining accent then meets the same letter typed in one piece.
    std::string folding = mapped(composed(text), [](icu::StringPiece piece, icu::ByteSink& sink, UErrorCode& status) {
        icu::CaseMap::utf8Fold(0, piece, sink, nullptr, status);
    });
    return composed(folding);
}

bool UnicodeCase::equalIgnoringCase(std::string_view a, std::string_view b)
{
    return folded(a) == folded(b);
}

} // namespace platform
