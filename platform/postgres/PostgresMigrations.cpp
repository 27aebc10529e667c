/*
 * Brings each schema track up to date and records its version in the schema_track table. The apply
 * method opens a transaction, takes the advisory lock, makes the table, then passes the tracks in
 * turn to applyTrack, which runs the steps above the stored version. An error returns early, and
 * the transaction's destructor then rolls back the tracks already done along with the failing one.
 */
#include "platform/postgres/PostgresMigrations.h"

#include "platform/postgres/PostgresTransaction.h"

#include <string>

namespace platform {

namespace {

constexpr std::string_view versionTable =
    "CREATE TABLE IF NOT EXISTS schema_track (track text PRIMARY KEY, version integer NOT NULL)";

Result<int> readVersion(PostgresConnection& connection, std::string_view track)
{
    // An aggregate without GROUP BY gives one row even when nothing matches, so an unknown track
    // reads as 0.
    auto rows = connection.run("SELECT coalesce(max(version), 0) FROM schema_track WHERE track = $1", track);
    if (!rows)
        return rows.error();
    return static_cast<int>(rows->integer(0, 0).value_or(0));
}

Result<int> applyTrack(PostgresConnection& connection, const PostgresSchemaTrack& track)
{
    // Only the last step is looked at, so this relies on the increasing order of the steps.
    const int newest = track.steps.empty() ? 0 : track.steps.back().version;
    auto current = readVersion(connection, track.name);
    if (!current)
        return current.error();
    const std::string name(track.name);
    if (*current > newest)
        return makeError("postgres: the database's " + name + " schema is version " + std::to_string(*current)
                         + ", newer than this program's " + std::to_string(newest)
                         + "; run the newer program or a database of this version");
    int applied = 0;
    for (const PostgresMigration& step : track.steps) {
        // With version 2 stored and steps 1 to 4, steps 3 and 4 run, applied ends at 2 and version
        // 4 is recorded.
        if (step.version <= *current)
            continue;
        if (auto ran = connection.executeScript(step.script); !ran)
            return makeError("postgres: " + name + " schema step " + std::to_string(step.version)
                             + " failed: " + ran.errorText());
        ++applied;
    }
    if (applied > 0) {
        auto written = connection.run("INSERT INTO schema_track (track, version) VALUES ($1, $2) "
                                      "ON CONFLICT (track) DO UPDATE SET version = excluded.version",
                                      track.name, newest);
        if (!written)
            return written.error();
    }
    return applied;
}

} // namespace

Result<int> PostgresMigrations::currentVersion(PostgresConnection& connection, std::string_view track)
{
    // to_regclass gives NULL for a missing table where a plain SELECT would fail, so this works
    // before the first apply.
    auto exists = connection.execute("SELECT to_regclass('schema_track') IS NOT NULL");
    if (!exists)
        return exists.error();
    if (exists->text(0, 0) != "t")
        return 0;
    return readVersion(connection, track);
}

Result<int> PostgresMigrations::apply(PostgresConnection& connection, std::span<const PostgresSchemaTrack> tracks,
                                      std::int64_t lockKey)
{
    auto transaction = PostgresTransaction::begin(connection);
    if (!transaction)
        return transaction.error();
    // Held to the end of the transaction: a second server waits here.
    if (auto locked = connection.run("SELECT pg_advisory_xact_lock($1)", lockKey); !locked)
        return locked.error();
    // Made under the lock, because concurrent CREATE TABLE IF NOT EXISTS statements can still
    // collide.
    if (auto made = connection.execute(versionTable); !made)
        return made.error();
    int applied = 0;
    for (const PostgresSchemaTrack& track : tracks) {
        auto ran = applyTrack(connection, track);
        if (!ran)
            return ran.error();
        applied += *ran;
    }
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return applied;
}

} // namespace platform
