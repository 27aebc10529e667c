/*
 * Declares the SQLite form of ConsoleStore, which holds no state besides a reference to the
 * connection pool. Call prepare before the other methods, since they assume that the tables exist.
 * A lease is taken per call, so two calls in a row are not one transaction.
 */
#pragma once
// The console's tables in the server's SQLite database, made at open when
// missing (they are the console's own, beside the catalogue's).

#include "server/ConnectionPool.h"
#include "server/console/ConsoleStore.h"

namespace server::console {

class SqliteConsoleStore : public ConsoleStore {
public:
    explicit SqliteConsoleStore(ConnectionPool& pool) : m_pool(pool) {}

    // Makes the tables when missing.
    platform::Status prepare();

    platform::Status grantEditor(const std::string& userId, const std::string& email, std::int64_t now) override;
    platform::Result<bool> revokeEditor(const std::string& userId) override;
    platform::Result<bool> isEditor(const std::string& userId) override;
    platform::Status addSession(const std::string& digest, const ConsoleSession& session) override;
    // Not a plain read: it deletes idle sessions and writes last_seen.
    platform::Result<std::optional<ConsoleSession>> useSession(const std::string& digest, std::int64_t now,
                                                               std::int64_t idleSeconds) override;
    platform::Status endSession(const std::string& digest) override;
    platform::Status addAudit(const AuditEntry& entry) override;
    platform::Result<std::vector<AuditEntry>> audit(const std::string& kind, int most) override;
    platform::Result<RecordVersion> versionOf(const std::string& kind, const std::string& id) override;
    // False means that the record was no longer at expected; an error means that the statement
    // failed.
    platform::Result<bool> advanceVersion(const std::string& kind, const std::string& id, std::int64_t expected,
                                          const std::string& by, std::int64_t at) override;
    platform::Status returnVersion(const std::string& kind, const std::string& id, std::int64_t claimed,
                                   const RecordVersion& before) override;

private:
    // Not owned: the pool must outlive the store.
    ConnectionPool& m_pool;
};

} // namespace server::console
