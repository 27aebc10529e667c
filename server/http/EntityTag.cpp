/*
 * Hashes content into a quoted tag with libsodium and looks such a tag up in a client's list. No
 * key or time enters the hash, so the same bytes give the same tag after a restart too.
 */
#include "server/http/EntityTag.h"

#include <sodium.h>

#include <array>
#include <cstdlib>

namespace server::http {

namespace {

std::string_view withoutWeakPrefix(std::string_view tag)
{
    if (tag.size() >= 2 && tag[0] == 'W' && tag[1] == '/')
        tag.remove_prefix(2);
    return tag;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string EntityTag::of(std::string_view bytes)
{
    // Repeated calls are fine: sodium_init answers 1 when it has already run, and a negative value
    // only on failure.
    if (sodium_init() < 0)
        std::abort();
    std::array<unsigned char, 16> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size(), nullptr, 0);
    static constexpr char hex[] = "0123456789abcdef";
    std::string tag = "\"";
    for (unsigned char byte : digest) {
        // High half first: the byte 0x3f becomes "3f".
        tag.push_back(hex[byte >> 4]);
        tag.push_back(hex[byte & 15]);
    }
    tag.push_back('"');
    return tag;
}

bool EntityTag::matches(std::string_view ifNoneMatch, std::string_view tag)
{
    // An answer without a tag matches nothing, not even "*".
    if (tag.empty())
        return false;
    const std::string_view wanted = withoutWeakPrefix(tag);
    std::size_t start = 0;
    // With <= an empty value still gets one round; its empty item, like the one after a trailing
    // comma, matches nothing.
    while (start <= ifNoneMatch.size()) {
        std::size_t comma = ifNoneMatch.find(',', start);
        std::string_view item =
            trimmed(ifNoneMatch.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (item == "*" || (!item.empty() && withoutWeakPrefix(item) == wanted))
            return true;
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return false;
}

} // namespace server::http
