/*
 * Turns form fields into one request body, encoding each name and value on its own, so the "=" and
 * "&" put between them stay the only bare ones.
 */
#include "platform/net/FormEncoding.h"

namespace platform {

namespace {

bool keptAsIs(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
        || c == '*' || c == '-' || c == '.' || c == '_';
}

} // namespace

std::string FormEncoding::encodeComponent(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // char may be signed, and a byte such as 0xC3 would then shift to a negative index into
        // hex; unsigned, it gives "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (keptAsIs(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string FormEncoding::encode(const std::vector<FormField>& fields)
{
    std::string out;
    for (const FormField& field : fields) {
        // Each field adds at least "=", so out is empty only before the first one.
        if (!out.empty())
            out += '&';
        out += encodeComponent(field.name);
        out += '=';
        out += encodeComponent(field.value);
    }
    return out;
}

} // namespace platform
