#pragma once
// Reads the account service's mail outbox listing (development mode only):
//
//     {"mails": [{"file": "20240518-142203-0007-a1b2c3d4-verify.eml",
//                 "to": "...", "subject": "...", "date": "...",
//                 "links": ["http://127.0.0.1:8080/auth/verify?code=..."]}]}
//
// and picks the newest link of a kind, the kind being the last part of the
// link's path ("verify", "reset"). Mail file names start with the time they
// were written, so the greatest name is the newest mail.

#include "platform/base/Result.h"

#include <string>

namespace brazzly::shell {

class MailedLinks {
public:
    // The listing's address, from the account service's address
    // ("http://127.0.0.1:8080/auth").
    static std::string outboxAddress(const std::string& accountServiceUrl);

    // The first `kind` link of the newest mail that has one. An error when
    // the listing cannot be read or holds no such link; the error never
    // quotes a link, whose code acts on an account.
    static platform::Result<std::string> newest(const std::string& listingJson, const std::string& kind);

    // "verify" for "http://host/auth/verify?code=1#top"; empty when the path is.
    static std::string lastPathPart(const std::string& link);
};

} // namespace brazzly::shell
