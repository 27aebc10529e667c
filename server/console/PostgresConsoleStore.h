/*
 * Declares the ConsoleStore that works through a borrowed PostgresPool. The pool reference is its
 * sole data member, so the object itself caches no editors, sessions or versions. Failures come
 * back as Status or Result values, which a caller tests before it uses an answer.
 */
#pragma once
// The console's tables in the shared PostgreSQL database (ConsoleSchema's
// track), so every instance sees the same editors, sessions, log and
// versions.

#include "platform/postgres/PostgresPool.h"
#include "server/console/ConsoleStore.h"

namespace server::console {

class PostgresConsoleStore : public ConsoleStore {
public:
    explicit PostgresConsoleStore(platform::PostgresPool& pool) : m_pool(pool) {}

    platform::Status grantEditor(const std::string& userId, const std::string& email, std::int64_t now) override;
    platform::Result<bool> revokeEditor(const std::string& userId) override;
    platform::Result<bool> isEditor(const std::string& userId) override;
    platform::Status addSession(const std::string& digest, const ConsoleSession& session) override;
    // There are two layers to test: the Result for a failed call, then the optional for whether
    // there is a session.
    platform::Result<std::optional<ConsoleSession>> useSession(const std::string& digest, std::int64_t now,
                                                               std::int64_t idleSeconds) override;
    platform::Status endSession(const std::string& digest) override;
    platform::Status addAudit(const AuditEntry& entry) override;
    platform::Result<std::vector<AuditEntry>> audit(const std::string& kind, int most) override;
    platform::Result<RecordVersion> versionOf(const std::string& kind, const std::string& id) override;
    platform::Result<bool> advanceVersion(const std::string& kind, const std::string& id, std::int64_t expected,
                                          const std::string& by, std::int64_t at) override;
    // `before` is a whole RecordVersion, so a caller has to read it before the version is
    // advanced.
    platform::Status returnVersion(const std::string& kind, const std::string& id, std::int64_t claimed,
                                   const RecordVersion& before) override;

private:
    // Borrowed, not owned: the pool must outlive this store.
    platform::PostgresPool& m_pool;
};

} // namespace server::console
