#pragma once
// A database schema kept at a version by numbered steps, in named tracks:
// each part of a program (its catalogue, its accounts, ...) owns a track
// and numbers its own steps, so parts grow their tables without a shared
// list. apply() brings every track to its newest step in one transaction,
// under an advisory lock, so that several servers starting together on an
// empty database migrate it once: the others wait for the lock, then find
// nothing left to do. A track whose version is newer than every step this
// program knows is refused, since this program cannot know what the newer
// one changed.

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

struct PostgresSchemaTrack {
    std::string_view name;
    // In increasing version order, starting at 1.
    std::span<const PostgresMigration> steps;
};

class PostgresMigrations {
public:
    // The number of steps run in all tracks (0 when every one was current).
    static Result<int> apply(PostgresConnection& connection, std::span<const PostgresSchemaTrack> tracks,
                             std::int64_t lockKey);
    // A track's version, 0 for a track the database has never had.
    static Result<int> currentVersion(PostgresConnection& connection, std::string_view track);
};

} // namespace platform
