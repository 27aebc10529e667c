/*
 * Splits a url-encoded body into an ordered list of names and values and answers lookups on it.
 * parse() cuts the raw text at "&" and "=" first and only then sends each half through
 * decodeComponent(), so an escaped "%26" or "%3D" ends up as data and not as a separator. The
 * single-value lookups go through find(), which scans from the front, so the first of several
 * equal names wins. integer() only finds the field; the number rules sit in toInteger(), which
 * needs no form.
 */
#include "server/FormFields.h"

#include "platform/base/PercentEncoding.h"

#include <charconv>

namespace server {

namespace {

// Checks the byte sequences of UTF-8, including overlong forms and
// surrogates, which a lenient decoder would let through.
bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned minimum = 0;
        unsigned code = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            minimum = 0x80;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            minimum = 0x800;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            minimum = 0x10000;
            code = c & 0x07;
        } else {
            // A continuation byte (80 to BF) in first place, or a byte from F8 up, starts no
            // sequence.
            return false;
        }
        // The length comes from the first byte alone, so a sequence cut short by the end of the
        // text has to be refused before the loop reads text[i + k].
        if (i + length > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: C3 A9 starts with code 3 and becomes (3 << 6)
            // | 0x29 = 0xE9.
            code = (code << 6) | (next & 0x3F);
        }
        // The minimum catches overlong forms: C0 AF fits the two-byte pattern but gives 0x2F,
        // which is below 0x80. The upper bound is needed because four bytes can carry values up to
        // 0x1FFFFF.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

platform::Result<std::string> decodeComponent(std::string_view encoded)
{
    std::optional<std::string> read = platform::decodePercentStrictly(encoded);
    if (!read)
        return platform::makeError("bad percent escape in the form");
    std::string decoded = std::move(*read);
    // Checked after decoding, since "%00" becomes a zero byte only there.
    if (decoded.find('\0') != std::string::npos)
        return platform::makeError("NUL byte in the form");
    if (!isValidUtf8(decoded))
        return platform::makeError("form text is not UTF-8");
    return decoded;
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                             text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

} // namespace

platform::Result<FormFields> FormFields::parse(std::string_view body)
{
    FormFields form;
    std::size_t start = 0;
    // With no "&" left, end is body.size() and start becomes one more, which ends the loop. A
    // start equal to the size, from an empty body or a trailing "&", gives one empty pair that is
    // skipped.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos)
            end = body.size();
        std::string_view pair = body.substr(start, end - start);
        start = end + 1;
        // "a=1&&b=2" and a trailing "&" carry no field; browsers send both.
        if (pair.empty())
            continue;
        std::size_t equals = pair.find('=');
        // Only the first "=" splits, so "a=b=c" has the value "b=c". Without one, substr(0, npos)
        // takes the whole pair as the name and the value is empty.
        std::string_view rawName = pair.substr(0, equals);
        std::string_view rawValue = equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
        if (rawName.empty())
            return platform::makeError("form field without a name");
        auto name = decodeComponent(rawName);
        if (!name)
            return name.error();
        auto value = decodeComponent(rawValue);
        if (!value)
            return value.error();
        form.m_fields.push_back({std::move(*name), std::move(*value)});
    }
    return form;
}

FormFields FormFields::of(std::vector<Field> fields)
{
    // The fields are taken as they are; none of the checks in parse() run here.
    FormFields form;
    form.m_fields = std::move(fields);
    return form;
}

// The pointer leads into m_fields, so it holds only as long as the form lives and its list is
// unchanged.
const FormFields::Field* FormFields::find(std::string_view name) const
{
    for (const Field& field : m_fields) {
        if (field.name == name)
            return &field;
    }
    return nullptr;
}

bool FormFields::has(std::string_view name) const
{
    return find(name) != nullptr;
}

std::string FormFields::text(std::string_view name) const
{
    const Field* field = find(name);
    // A missing field and an empty one look the same here; has() tells them apart.
    return field ? field->value : std::string();
}

std::optional<int> FormFields::integer(std::string_view name) const
{
    const Field* field = find(name);
    if (!field)
        return std::nullopt;
    return toInteger(field->value);
}

std::optional<int> FormFields::toInteger(std::string_view text)
{
    text = trimBlanks(text);
    // std::from_chars takes a minus sign but no plus. The plus is dropped only before a digit, so
    // "+5" gives 5 while "+-5" keeps it and fails.
    if (text.size() > 1 && text.front() == '+' && text[1] >= '0' && text[1] <= '9')
        text.remove_prefix(1);
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // std::from_chars reads "12abc" as 12 without an error, so the end must also be the end of the
    // text.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::vector<std::string> FormFields::all(std::string_view name) const
{
    std::vector<std::string> values;
    for (const Field& field : m_fields) {
        if (field.name == name)
            values.push_back(field.value);
    }
    return values;
}

std::vector<std::string> FormFields::names() const
{
    std::vector<std::string> names;
    names.reserve(m_fields.size());
    for (const Field& field : m_fields)
        names.push_back(field.name);
    return names;
}

} // namespace server
