#pragma once
// The shared secret that the app sends as the form field "key" on the
// requests that touch user records, surveys and store visits.
//
// Made once into the data folder (51 printable characters, file mode 0600)
// unless the operator supplies a key file. Compared in constant time: both
// sides are hashed to fixed-size digests first, so neither the content nor
// the length of a wrong key changes how long the comparison takes. The key
// text never goes into a log line or an error message.

#include "platform/base/Result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace server {

class ApiKey {
public:
    static constexpr std::size_t generatedLength = 51;
    static constexpr const char* fileName = "api.key";
    // The push sender's key: made the same way, never given to the app.
    static constexpr const char* senderFileName = "push-sender.key";

    // Reads <dataFolder>/<name>, or makes a new key there when the file
    // does not exist yet.
    static platform::Result<ApiKey> loadOrCreate(const std::string& dataFolder, const char* name = fileName);
    // Reads a key file the operator made. A missing file is an error: we
    // never invent a key in a place somebody else chose.
    static platform::Result<ApiKey> readFrom(const std::string& path);
    // A key made from the given text, for tests and tools. Fails on text
    // that loadOrCreate would refuse in a file.
    static platform::Result<ApiKey> fromText(std::string_view text);
    // A fresh random key of generatedLength letters and digits.
    static ApiKey generate();

    bool matches(std::string_view candidate) const;

    // Only for writing the key file and handing it to a test client.
    const std::string& secretText() const { return m_text; }

private:
    using Digest = std::array<std::uint8_t, 32>;

    explicit ApiKey(std::string text);
    static Digest digestOf(std::string_view text);

    std::string m_text;
    Digest m_digest{};
};

} // namespace server
