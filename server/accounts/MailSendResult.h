#pragma once
// How one try to send a mail ended.

#include <string>

namespace server::accounts {

struct MailSendResult {
    enum class Outcome {
        sent,
        // A passing trouble (a 4xx answer, no connection): try again later.
        retry,
        // Refused for good (a 5xx answer): give the mail up.
        refused,
    };
    Outcome outcome = Outcome::sent;
    // Why it did not go, for the log; never holds a secret or an address.
    std::string reason;
};

} // namespace server::accounts
