#include "content/MailLink.h"

#include "platform/net/FormEncoding.h"

#include <algorithm>

namespace brazzly {

namespace {

// A "%" counts too: the mail app decodes "%0A" or "%3F" in the address
// into the very characters refused here.
bool endsTheAddress(unsigned char c)
{
    return c == '?' || c == '#' || c == '%' || c <= 0x20 || c == 0x7f;
}

} // namespace

std::string MailLink::encode(std::string_view text)
{
    // The form encoding writes a "+" of the text as "%2B", so every "+"
    // left in its output stands for a space.
    std::string encoded = platform::FormEncoding::encodeComponent(text);
    std::string out;
    out.reserve(encoded.size());
    for (char c : encoded) {
        if (c == '+')
            out += "%20";
        else
            out += c;
    }
    return out;
}

platform::Result<std::string> MailLink::make(const std::string& address, std::string_view subject,
                                             std::string_view body)
{
    if (address.empty())
        return platform::makeError("no address to write to");
    if (std::any_of(address.begin(), address.end(), [](char c) { return endsTheAddress(static_cast<unsigned char>(c)); }))
        return platform::makeError("not a plain e-mail address: \"" + address + "\"");
    return "mailto:" + address + "?subject=" + encode(subject) + "&body=" + encode(body);
}

} // namespace brazzly
