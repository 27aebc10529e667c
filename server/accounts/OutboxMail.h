#pragma once
// A mail in the outbox, as the outbox page lists it.

#include <string>
#include <vector>

namespace server::accounts {

struct OutboxMail {
    std::string fileName;
    std::string to;
    std::string subject;
    std::string date;
    // Every address in the body, in order.
    std::vector<std::string> links;
};

} // namespace server::accounts
