#pragma once
// The service's secrets: session tokens and the codes in mailed links.
// Each is 32 random bytes (randombytes_buf) written as 43 characters of
// URL-safe base64. Only their digests (BLAKE2b-256 in hex) are stored, so a
// copy of the database opens no session and no link.

#include <string>
#include <string_view>

namespace server::accounts {

class SecretToken {
public:
    static constexpr std::size_t randomBytes = 32;
    static constexpr std::size_t textLength = 43;

    static std::string make();

    // Whether the text could be one of ours at all: the right length and
    // alphabet. Anything else is refused before any lookup.
    static bool hasTokenShape(std::string_view text);

    static std::string digest(std::string_view token);

    // Constant-time comparison of two digests.
    static bool sameDigest(std::string_view a, std::string_view b);

    // 16 random bytes in hex: the public id of a new account.
    static std::string makeUserId();
};

} // namespace server::accounts
