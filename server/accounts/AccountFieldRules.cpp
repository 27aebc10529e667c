/*
 * Checks and normalizes the text fields of account requests, byte by byte and without the locale.
 * An e-mail address is split at its single '@', and the halves go to separate rules for the local
 * part and the domain. The checks for free text walk it with decodeOne, which reads one UTF-8
 * sequence at a time; they differ in what they do with bad bytes, which characterCount counts and
 * isCleanText refuses.
 */
#include "server/accounts/AccountFieldRules.h"

#include <cstdint>

namespace server::accounts {

namespace {

bool isLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The unquoted characters an address's local part may hold.
bool isLocalCharacter(char c)
{
    if (isLetterOrDigit(c))
        return true;
    for (char allowed : std::string_view("!#$%&'*+-/=?^_`{|}~."))
        if (c == allowed)
            return true;
    return false;
}

bool isValidLocalPart(std::string_view local)
{
    if (local.empty() || local.size() > AccountFieldRules::longestLocalPart)
        return false;
    // The character test below lets '.' through, so its position is settled here: ".a", "a." and
    // "a..b" are refused.
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos)
        return false;
    for (char c : local)
        if (!isLocalCharacter(c))
            return false;
    return true;
}

bool isValidLabel(std::string_view label)
{
    // Refusing an empty label is also what rejects an empty domain, "a..b", and a dot at the start
    // or end of the domain.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    for (char c : label)
        if (!isLetterOrDigit(c) && c != '-')
            return false;
    return true;
}

// At least two labels ("example.org"); the last one is not all digits, so a
// bare address like "1.2.3.4" is not taken for a domain.
bool isValidDomain(std::string_view domain)
{
    if (domain.size() > 253)
        return false;
    std::size_t labels = 0;
    std::string_view lastLabel;
    while (true) {
        std::size_t dot = domain.find('.');
        // Without a further dot, dot is npos and substr takes the rest. "mail.example.org" yields
        // mail, example and org: three labels, with org as the last.
        std::string_view label = domain.substr(0, dot);
        if (!isValidLabel(label))
            return false;
        ++labels;
        lastLabel = label;
        if (dot == std::string_view::npos)
            break;
        domain.remove_prefix(dot + 1);
    }
    bool allDigits = true;
    for (char c : lastLabel)
        allDigits = allDigits && c >= '0' && c <= '9';
    return labels >= 2 && !allDigits;
}

// Length of the UTF-8 sequence starting at text[at] and its code point, or
// 0 when the bytes there are not UTF-8 (overlong forms and surrogates
// included).
std::size_t decodeOne(std::string_view text, std::size_t at, std::uint32_t& codePoint)
{
    // The cast matters where char is signed: a byte above 0x7F would be negative there and pass as
    // ASCII in the first test below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    std::size_t length = 0;
    std::uint32_t smallest = 0;
    if (first < 0x80) {
        codePoint = first;
        return 1;
    } else if ((first & 0xE0) == 0xC0) {
        length = 2, codePoint = first & 0x1F, smallest = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, codePoint = first & 0x0F, smallest = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, codePoint = first & 0x07, smallest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Six bits join per following byte: for C3 A9 the lead leaves 3, 3 << 6 is 0xC0, and with
        // 0x29 that makes 0xE9, length 2.
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    // smallest catches overlong forms: C0 AF decodes to 0x2F, which is below 0x80 and belongs in
    // one byte.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

bool AccountFieldRules::isValidEmail(std::string_view email)
{
    if (email.empty() || email.size() > longestEmail)
        return false;
    std::size_t at = email.find('@');
    if (at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos)
        return false;
    return isValidLocalPart(email.substr(0, at)) && isValidDomain(email.substr(at + 1));
}

std::string AccountFieldRules::emailKey(std::string_view email)
{
    std::string key(email);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

std::size_t AccountFieldRules::characterCount(std::string_view text)
{
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::uint32_t codePoint = 0;
        std::size_t length = decodeOne(text, at, codePoint);
        // A bad byte moves the walk on by one, so the loop still ends; 'a', 0xFF, 'b' counts 3.
        at += length == 0 ? 1 : length;
        ++count;
    }
    return count;
}

bool AccountFieldRules::isCleanText(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        std::uint32_t codePoint = 0;
        std::size_t length = decodeOne(text, at, codePoint);
        // Tabs and line breaks fall below 0x20 and are refused too. Empty text passes.
        if (length == 0 || codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0))
            return false;
        at += length;
    }
    return true;
}

} // namespace server::accounts
