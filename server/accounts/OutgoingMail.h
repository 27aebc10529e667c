#pragma once
// A plain-text mail the service sends: one recipient, a subject, a body.
// `kind` only names the file ("verify", "reset").

#include <string>

namespace server::accounts {

struct OutgoingMail {
    std::string to;
    std::string subject;
    std::string body;
    std::string kind;
};

} // namespace server::accounts
