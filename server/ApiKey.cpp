#include "server/ApiKey.h"

#include "platform/files/Files.h"

#include <sodium.h>

#include <cstdlib>

namespace server {

namespace {

void startSodium()
{
    // Safe to call again and from several threads; it only fails when the
    // system has no usable random source, which we cannot work around.
    if (sodium_init() < 0)
        std::abort();
}

// One line of visible ASCII. Blanks and control characters would be lost
// or mangled by the settings files and forms the key travels through.
bool isUsableKeyText(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        // This range leaves out the space (0x20) and DEL (0x7F). Bytes from 0x80 up are refused
        // whether char is signed or not.
        if (c < 0x21 || c > 0x7E)
            return false;
    }
    return true;
}

std::string_view withoutLineEnd(std::string_view text)
{
    // Removes a whole run of line ends, so "abc\r\n" gives "abc". A trailing blank stays and makes
    // fromText refuse the key.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

// The digest is taken from the member, not from the moved-from parameter, so m_text must stay
// declared before m_digest.
ApiKey::ApiKey(std::string text) : m_text(std::move(text)), m_digest(digestOf(m_text)) {}

ApiKey::Digest ApiKey::digestOf(std::string_view text)
{
    startSodium();
    Digest digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), nullptr, 0);
    return digest;
}

platform::Result<ApiKey> ApiKey::fromText(std::string_view text)
{
    if (!isUsableKeyText(text))
        return platform::makeError("the API key must be one line of visible ASCII characters");
    return ApiKey(std::string(text));
}

ApiKey ApiKey::generate()
{
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    startSodium();
    std::string text;
    text.reserve(generatedLength);
    // randombytes_uniform picks an index below 62 without the bias of a plain modulo.
    for (std::size_t i = 0; i < generatedLength; ++i)
        text.push_back(alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))]);
    return ApiKey(std::move(text));
}

platform::Result<ApiKey> ApiKey::readFrom(const std::string& path)
{
    auto text = platform::readFileText(path);
    if (!text)
        return platform::makeError("cannot read the key file: " + text.errorText());
    auto key = fromText(withoutLineEnd(*text));
    if (!key)
        return platform::makeError("the key file " + path + " does not hold a usable key (one line of "
                                   "visible ASCII characters)");
    return key;
}

platform::Result<ApiKey> ApiKey::loadOrCreate(const std::string& dataFolder, const char* name)
{
    std::string path = platform::joinPath(dataFolder, name);
    if (platform::fileExists(path)) {
        // A key copied into the data folder by hand may be readable to
        // others; the one the server keeps there is the owner's alone.
        if (auto tightened = platform::restrictFileToOwner(path); !tightened)
            return platform::makeError("cannot make the key file the owner's alone: " + tightened.errorText());
        return readFrom(path);
    }
    ApiKey key = generate();
    if (auto written = platform::writeFileAtomically(path, key.m_text + "\n", platform::Access::OwnerOnly); !written)
        return platform::makeError("cannot write the key file: " + written.errorText());
    return key;
}

bool ApiKey::matches(std::string_view candidate) const
{
    Digest other = digestOf(candidate);
    return sodium_memcmp(m_digest.data(), other.data(), m_digest.size()) == 0;
}

} // namespace server
