/*
 * Turns a message into base64 text that only the holder of one key can read, and back again. The
 * key comes from a file of hexadecimal digits: loadOrCreate() makes it when it is missing and
 * otherwise goes through readFrom(), so both accept the same form. seal() and open() share one
 * byte layout, the nonce, then the tag, then the encrypted text; changing it would leave mails
 * already queued unreadable.
 */
#include "server/accounts/MailSeal.h"

#include "platform/files/Files.h"

#include <optional>
#include <vector>

namespace server::accounts {

namespace {

constexpr std::size_t nonceSize = crypto_secretbox_xchacha20poly1305_NONCEBYTES;
constexpr std::size_t tagSize = crypto_secretbox_xchacha20poly1305_MACBYTES;
constexpr int base64Variant = sodium_base64_VARIANT_ORIGINAL;

std::string toBase64(const std::vector<unsigned char>& bytes)
{
    std::string text(sodium_base64_encoded_len(bytes.size(), base64Variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), base64Variant);
    text.resize(text.size() - 1); // the terminating zero
    return text;
}

std::optional<std::vector<unsigned char>> fromBase64(const std::string& text)
{
    std::vector<unsigned char> bytes(text.size());
    std::size_t length = 0;
    // With no ignore set and no end pointer, a character outside the alphabet fails the whole text
    // instead of ending it early.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          base64Variant) != 0)
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

} // namespace

platform::Result<MailSeal> MailSeal::readFrom(const std::string& path)
{
    auto text = platform::readFileText(path);
    if (!text)
        return platform::makeError("cannot read the mail queue's key: " + text.errorText());
    Key key{};
    std::size_t length = 0;
    // Line ends are skipped, so the newline loadOrCreate() writes is accepted. The length check
    // catches a short file: 62 digits decode without an error, but to 31 bytes, and are refused.
    const bool read =
        sodium_hex2bin(key.data(), key.size(), text->data(), text->size(), "\r\n", &length, nullptr) == 0 &&
        length == key.size();
    sodium_memzero(text->data(), text->size());
    if (!read)
        return platform::makeError("the mail queue's key file " + path + " does not hold a key (" +
                                   std::to_string(key.size() * 2) + " hexadecimal digits)");
    return MailSeal(key);
}

platform::Result<MailSeal> MailSeal::loadOrCreate(const std::string& path)
{
    Key key{};
    // An existing file is never replaced, even when it holds no key: a new key would leave the
    // mails already queued unreadable.
    if (platform::fileExists(path)) {
        // Copied in by hand it may be readable to others: it opens every
        // queued mail, so it is the owner's alone from now on.
        if (auto tightened = platform::restrictFileToOwner(path); !tightened)
            return platform::makeError("cannot make the mail queue's key the owner's alone: " + tightened.errorText());
        return readFrom(path);
    }
    randombytes_buf(key.data(), key.size());
    // Room for 64 digits and the terminating zero sodium_bin2hex writes, which then becomes the
    // newline.
    std::string hex(key.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), key.data(), key.size());
    hex.back() = '\n';
    if (auto written = platform::writeFileAtomically(path, hex, platform::Access::OwnerOnly); !written)
        return platform::makeError("cannot write the mail queue's key: " + written.errorText());
    sodium_memzero(hex.data(), hex.size());
    return MailSeal(key);
}

std::string MailSeal::seal(const std::string& message) const
{
    // A message of 5 bytes takes 24 + 16 + 5 = 45 bytes, which become 60 base64 characters.
    std::vector<unsigned char> bytes(nonceSize + tagSize + message.size());
    randombytes_buf(bytes.data(), nonceSize);
    crypto_secretbox_xchacha20poly1305_easy(bytes.data() + nonceSize,
                                            reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                            bytes.data(), m_key.data());
    return toBase64(bytes);
}

platform::Result<std::string> MailSeal::open(const std::string& sealed) const
{
    auto bytes = fromBase64(sealed);
    // Must come before the subtraction below, which would wrap around for fewer than 40 bytes;
    // exactly 40 is a sealed empty message.
    if (!bytes || bytes->size() < nonceSize + tagSize)
        return platform::makeError("a queued mail is not sealed text");
    std::string message(bytes->size() - nonceSize - tagSize, '\0');
    if (crypto_secretbox_xchacha20poly1305_open_easy(reinterpret_cast<unsigned char*>(message.data()),
                                                     bytes->data() + nonceSize, bytes->size() - nonceSize,
                                                     bytes->data(), m_key.data()) != 0)
        return platform::makeError("a queued mail does not open with this server's key");
    return message;
}

} // namespace server::accounts
