/*
 * Makes random tokens and ids, and turns tokens into digests that can be stored and compared. The
 * functions keep no state. A token that comes back is meant to pass hasTokenShape() first, then
 * digest(), whose result is matched with the stored one.
 */
#include "server/accounts/SecretToken.h"

#include <sodium.h>

namespace server::accounts {

std::string SecretToken::make()
{
    unsigned char bytes[randomBytes];
    randombytes_buf(bytes, sizeof bytes);
    char text[sodium_base64_ENCODED_LEN(randomBytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // Clears the raw bytes from the stack with a call the compiler won't optimize away.
    sodium_memzero(bytes, sizeof bytes);
    return std::string(text);
}

bool SecretToken::hasTokenShape(std::string_view text)
{
    // 43 characters follow from 32 bytes: 256 bits at 6 per character fill 42 and leave 4 bits for
    // one more.
    if (text.size() != textLength)
        return false;
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::string SecretToken::digest(std::string_view token)
{
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return std::string(hex);
}

bool SecretToken::sameDigest(std::string_view a, std::string_view b)
{
    // sodium_memcmp compares one given length, so both texts must have it.
    if (a.size() != b.size())
        return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string SecretToken::makeUserId()
{
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return std::string(hex);
}

} // namespace server::accounts
