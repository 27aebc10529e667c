#pragma once
// Password hashes: argon2id through libsodium's crypto_pwhash_str family.
// Each hash string carries its own salt and limits, so a hash made at one
// cost still verifies after the cost changes.
//
// The service hashes at least at libsodium's interactive limits (64 MiB,
// two passes). The cheap setting exists only so tests can make and check
// hundreds of hashes in a second; it is chosen by name and never by default.

#include "platform/base/Result.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace server::accounts {

enum class PasswordCost {
    interactive,
    moderate,
    cheapForTestsOnly,
};

class PasswordHasher {
public:
    explicit PasswordHasher(PasswordCost cost);

    platform::Result<std::string> hash(std::string_view password) const;
    // False for a wrong password and for a hash string that is not ours.
    bool verify(const std::string& hash, std::string_view password) const;
    // True when the hash was made at other limits than the current ones.
    bool needsRehash(const std::string& hash) const;
    // Checks the password against a hash of nothing anyone knows, made at
    // the current limits: an address without an account costs the same
    // time as a wrong password. Always false.
    bool verifyAgainstNoAccount(std::string_view password) const;

    unsigned long long opsLimit() const { return m_opsLimit; }
    std::size_t memLimit() const { return m_memLimit; }

private:
    const std::string& noAccountHash() const;

    unsigned long long m_opsLimit = 0;
    std::size_t m_memLimit = 0;
    // Made at the first use, so a hasher that never meets an unknown
    // address costs no hash to make.
    mutable std::once_flag m_noAccountMade;
    mutable std::string m_noAccountHash;
};

} // namespace server::accounts
