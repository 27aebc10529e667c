#pragma once
// One mail waiting in the queue: the finished message (headers and body,
// CRLF line ends) and its envelope recipient, so every attempt sends the
// same bytes with the same Message-ID. Times are milliseconds since the
// epoch.

#include <cstdint>
#include <string>

namespace server::accounts {

struct QueuedMail {
    static constexpr const char* tableName = "mail_queue";

    std::int64_t id = 0;
    // The outbox file name, which also names the mail in log lines:
    // "20240518-142203-0007-a1b2c3d4-verify.eml".
    std::string name;
    std::string recipient;
    std::string message;
    std::int64_t queuedAt = 0;
    std::int64_t nextAttemptAt = 0;
    // Attempts begun, the one in progress included.
    std::int64_t attempts = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v.key("id", id);
        v("name", name);
        v("recipient", recipient);
        v("message", message);
        v("queued_at", queuedAt);
        v("next_attempt_at", nextAttemptAt);
        v("attempts", attempts);
    }
};

} // namespace server::accounts
