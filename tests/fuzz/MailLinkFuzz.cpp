// "mailto:" links made for the contact buttons from any address, subject
// and body. What must hold: nothing crashes; an accepted link is the
// address as given, then a query that reads back as exactly the subject and
// the body; and what the mail app decodes as the address is the same text,
// with nothing in it that could end or split it.

#include "FuzzCheck.h"

#include "content/MailLink.h"
#include "platform/base/PercentEncoding.h"
#include "platform/links/LinkQuery.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

using brazzly::fuzz::shown;

bool endsOrSplitsAnAddress(unsigned char c)
{
    return c == '?' || c == '#' || c <= 0x20 || c == 0x7f;
}

// A mail app reads "%XX" in the address part as the byte XX ("+" stays a
// plus there).
std::string percentDecoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && platform::hexDigitValue(text[i + 1]) >= 0
            && platform::hexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(platform::hexDigitValue(text[i + 1]) * 16 + platform::hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string address = input.ConsumeRandomLengthString(64);
    const std::string subject = input.ConsumeRandomLengthString(64);
    const std::string body = input.ConsumeRemainingBytesAsString();

    auto link = brazzly::MailLink::make(address, subject, body);
    if (!link)
        return 0;
    const std::string prefix = "mailto:" + address + "?";
    FUZZ_CHECK(link->starts_with(prefix), shown(*link) + " does not start with the address");
    const std::string decoded = percentDecoded(address);
    for (unsigned char c : decoded)
        FUZZ_CHECK(!endsOrSplitsAnAddress(c), "the address " + shown(address) + " is decoded as " + shown(decoded));

    const auto query = platform::parseLinkQuery(*link);
    const std::map<std::string, std::string> expected{{"subject", subject}, {"body", body}};
    FUZZ_CHECK(query == expected, "the query of " + shown(*link) + " does not read back as the subject and body");
    return 0;
}
