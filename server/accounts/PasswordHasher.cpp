/*
 * Makes and checks argon2id hash strings at the limits the constructor picks from the cost. Those
 * limits apply to new hashes and to needsRehash(), while verify() uses the ones written in the
 * hash itself. For unknown accounts a hash of random bytes is made once and checked in place of a
 * real one.
 */
#include "server/accounts/PasswordHasher.h"

#include <sodium.h>

namespace server::accounts {

PasswordHasher::PasswordHasher(PasswordCost cost)
{
    switch (cost) {
    case PasswordCost::interactive:
        m_opsLimit = crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE;
        m_memLimit = crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE;
        break;
    case PasswordCost::moderate:
        m_opsLimit = crypto_pwhash_argon2id_OPSLIMIT_MODERATE;
        m_memLimit = crypto_pwhash_argon2id_MEMLIMIT_MODERATE;
        break;
    case PasswordCost::cheapForTestsOnly:
        m_opsLimit = crypto_pwhash_argon2id_OPSLIMIT_MIN;
        m_memLimit = crypto_pwhash_argon2id_MEMLIMIT_MIN;
        break;
    }
}

platform::Result<std::string> PasswordHasher::hash(std::string_view password) const
{
    char out[crypto_pwhash_argon2id_STRBYTES] = {};
    if (crypto_pwhash_argon2id_str(out, password.data(), password.size(), m_opsLimit, m_memLimit) != 0)
        return platform::makeError("password hashing failed (out of memory?)");
    return std::string(out);
}

bool PasswordHasher::verify(const std::string& hash, std::string_view password) const
{
    // libsodium reads the hash as a C string of at most STRBYTES bytes.
    if (hash.empty() || hash.size() >= crypto_pwhash_argon2id_STRBYTES)
        return false;
    return crypto_pwhash_argon2id_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool PasswordHasher::needsRehash(const std::string& hash) const
{
    if (hash.size() >= crypto_pwhash_argon2id_STRBYTES)
        return true;
    // The library answers 0 only when the limits match. A string it can't read gives -1, which
    // counts as needing a rehash too.
    return crypto_pwhash_argon2id_str_needs_rehash(hash.c_str(), m_opsLimit, m_memLimit) != 0;
}

} // namespace server::accounts

namespace server::accounts {

const std::string& PasswordHasher::noAccountHash() const
{
    // Callers that arrive during the first run wait for it to finish. After that the string never
    // changes, so handing out a reference needs no lock.
    std::call_once(m_noAccountMade, [this] {
        unsigned char secret[32];
        randombytes_buf(secret, sizeof secret);
        auto made = hash(std::string_view(reinterpret_cast<const char*>(secret), sizeof secret));
        m_noAccountHash = made ? std::move(*made) : std::string();
    });
    return m_noAccountHash;
}

bool PasswordHasher::verifyAgainstNoAccount(std::string_view password) const
{
    const std::string& stand = noAccountHash();
    // The result is dropped on purpose: the call is made for the time it takes.
    if (!stand.empty())
        verify(stand, password);
    return false;
}

} // namespace server::accounts
