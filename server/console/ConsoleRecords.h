#pragma once
// The plain records the console keeps: who may edit, who is signed in,
// what was changed, and each edited record's version.

#include <cstdint>
#include <string>

namespace server::console {

struct ConsoleSession {
    std::string userId;
    std::string email;
    // Sent back by the page in X-CSRF-Token with every change.
    std::string csrfToken;
    std::int64_t lastSeen = 0;
};

struct AuditEntry {
    std::int64_t id = 0;
    std::int64_t at = 0;
    std::string who;
    // "create", "update", "delete", "sign-in", ...
    std::string action;
    std::string kind;
    std::string recordId;
    // JSON texts; "null" where there is no such side.
    std::string before = "null";
    std::string after = "null";
};

struct RecordVersion {
    // 0: never edited in the console.
    std::int64_t version = 0;
    std::string changedBy;
    std::int64_t changedAt = 0;
};

} // namespace server::console
