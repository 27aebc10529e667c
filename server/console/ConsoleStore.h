#pragma once
// The console's own tables: the editor role, console sessions (by the
// digest of their cookie, never the cookie itself), the audit log and the
// version of every record edited. Back-ends: SqliteConsoleStore (the
// server's database file) and PostgresConsoleStore (the shared database,
// "console" track). Every call may block: run them off the I/O threads.

#include "platform/base/Result.h"
#include "server/console/ConsoleRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server::console {

class ConsoleStore {
public:
    virtual ~ConsoleStore() = default;

    virtual platform::Status grantEditor(const std::string& userId, const std::string& email, std::int64_t now) = 0;
    // Also ends the account's console sessions; false when it had no role.
    virtual platform::Result<bool> revokeEditor(const std::string& userId) = 0;
    virtual platform::Result<bool> isEditor(const std::string& userId) = 0;

    virtual platform::Status addSession(const std::string& digest, const ConsoleSession& session) = 0;
    // The session of a cookie's digest when its account is still an editor
    // and it was used after `now - idleSeconds`; it is then marked used at
    // `now`. An idle one is dropped.
    virtual platform::Result<std::optional<ConsoleSession>> useSession(const std::string& digest, std::int64_t now,
                                                                       std::int64_t idleSeconds) = 0;
    virtual platform::Status endSession(const std::string& digest) = 0;

    virtual platform::Status addAudit(const AuditEntry& entry) = 0;
    // Newest first; `kind` empty for every kind.
    virtual platform::Result<std::vector<AuditEntry>> audit(const std::string& kind, int most) = 0;

    virtual platform::Result<RecordVersion> versionOf(const std::string& kind, const std::string& id) = 0;
    // Moves the record from `expected` to `expected + 1` in one statement:
    // false when somebody else moved it first.
    virtual platform::Result<bool> advanceVersion(const std::string& kind, const std::string& id,
                                                  std::int64_t expected, const std::string& by, std::int64_t at) = 0;
    // Puts back what the record was before a claim whose write then
    // failed, unless somebody has moved it on since.
    virtual platform::Status returnVersion(const std::string& kind, const std::string& id, std::int64_t claimed,
                                           const RecordVersion& before) = 0;
};

} // namespace server::console
