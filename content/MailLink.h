#pragma once
// "mailto:" links for the contact buttons: the address, then the subject
// and the body as query fields. Subject and body are written in the form
// encoding with every space as "%20", since mail apps do not all read "+"
// as a space in a mailto link.

#include "platform/base/Result.h"

#include <string>
#include <string_view>

namespace brazzly {

class MailLink {
public:
    // Fails for an empty address, and for one holding a character that
    // would end the address part of the link ("?", "#") or split it
    // (spaces, control characters), or a "%" that the mail app would decode
    // into one of them: such text would change what the mail app is
    // handed, not just where it goes.
    static platform::Result<std::string> make(const std::string& address, std::string_view subject,
                                              std::string_view body);

    // The form encoding of `text`, with "%20" where it writes "+".
    static std::string encode(std::string_view text);
};

} // namespace brazzly
