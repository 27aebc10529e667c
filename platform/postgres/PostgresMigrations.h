#pragma once
// A database schema kept at a version by numbered steps. apply() brings the
// database to the newest step in one transaction, under an advisory lock,
// so that several servers starting together on an empty database migrate
// it once: the others wait for the lock, then find nothing left to do. A
// database whose version is newer than every step this program knows is
// refused, since this program cannot know what the newer one changed.

#include "platform/base/Result.h"
#include "platform/postgres/PostgresConnection.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

struct PostgresMigration {
    int version;
    std::string_view script;
};

class PostgresMigrations {
public:
    // The number of steps run (0 when the schema was already current).
    // `steps` are in increasing version order, starting at 1.
    static Result<int> apply(PostgresConnection& connection, std::span<const PostgresMigration> steps,
                             std::int64_t lockKey);
    // The database's schema version, 0 for an empty database.
    static Result<int> currentVersion(PostgresConnection& connection);
};

} // namespace platform
