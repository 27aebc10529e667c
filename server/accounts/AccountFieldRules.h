#pragma once
// What the account service accepts in its fields. Addresses are checked by
// a plain, conservative rule (ASCII "local@domain.tld", no blanks, no
// quoting), which is what the sign-up screen sends; lengths are capped so a
// request cannot make the service hash or store megabytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace server::accounts {

class AccountFieldRules {
public:
    static constexpr std::size_t longestEmail = 254;
    static constexpr std::size_t longestLocalPart = 64;
    // Bytes. Long enough for any pass phrase, short enough to hash at once.
    static constexpr std::size_t longestPassword = 1024;
    static constexpr std::size_t longestDisplayName = 256;
    static constexpr std::size_t fewestPasswordCharacters = 6;

    static bool isValidEmail(std::string_view email);

    // The form addresses are compared in: ASCII letters lowered, so
    // "Cook@Example.org" and "cook@example.org" are one account.
    static std::string emailKey(std::string_view email);

    // Characters (code points) of UTF-8 text; bytes that are not UTF-8 count
    // one each, so the count never falls below what a user typed.
    static std::size_t characterCount(std::string_view text);

    // Valid UTF-8 with no control characters: safe to store, show and put
    // into JSON answers as it is.
    static bool isCleanText(std::string_view text);
};

} // namespace server::accounts
