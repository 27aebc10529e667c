#pragma once
// Seals queued messages (XChaCha20-Poly1305, libsodium's secretbox) so the
// links in them are not in the database in the clear, which holds every
// other token as a digest only. The key is a file of its own in the data
// folder (0600, made at first start), so a copy of the database alone
// reads no link.

#include "platform/base/Result.h"

#include <sodium.h>

#include <array>
#include <string>

namespace server::accounts {

class MailSeal {
public:
    using Key = std::array<unsigned char, crypto_secretbox_xchacha20poly1305_KEYBYTES>;

    // Reads the key file, or makes it when it is missing.
    static platform::Result<MailSeal> loadOrCreate(const std::string& path);
    // Reads a key file that must exist (64 hexadecimal digits, the form
    // loadOrCreate writes): instances sharing one queue share its key.
    static platform::Result<MailSeal> readFrom(const std::string& path);

    explicit MailSeal(const Key& key) : m_key(key) {}
    MailSeal(const MailSeal&) = default;
    ~MailSeal() { sodium_memzero(m_key.data(), m_key.size()); }

    // Nonce and sealed text, as base64.
    std::string seal(const std::string& message) const;
    // Fails for a text sealed with another key, or changed.
    platform::Result<std::string> open(const std::string& sealed) const;

private:
    Key m_key;
};

} // namespace server::accounts
