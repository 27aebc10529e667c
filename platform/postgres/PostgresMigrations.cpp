#include "platform/postgres/PostgresMigrations.h"

#include "platform/postgres/PostgresTransaction.h"

#include <string>

namespace platform {

namespace {

constexpr std::string_view versionTable = "CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)";

Result<int> readVersion(PostgresConnection& connection)
{
    auto rows = connection.execute("SELECT coalesce(max(version), 0) FROM schema_version");
    if (!rows)
        return rows.error();
    return static_cast<int>(rows->integer(0, 0).value_or(0));
}

} // namespace

Result<int> PostgresMigrations::currentVersion(PostgresConnection& connection)
{
    auto exists = connection.execute("SELECT to_regclass('schema_version') IS NOT NULL");
    if (!exists)
        return exists.error();
    if (exists->text(0, 0) != "t")
        return 0;
    return readVersion(connection);
}

Result<int> PostgresMigrations::apply(PostgresConnection& connection, std::span<const PostgresMigration> steps,
                                      std::int64_t lockKey)
{
    const int newest = steps.empty() ? 0 : steps.back().version;
    auto transaction = PostgresTransaction::begin(connection);
    if (!transaction)
        return transaction.error();
    // Held to the end of the transaction: a second server waits here.
    if (auto locked = connection.run("SELECT pg_advisory_xact_lock($1)", lockKey); !locked)
        return locked.error();
    if (auto made = connection.execute(versionTable); !made)
        return made.error();
    auto current = readVersion(connection);
    if (!current)
        return current.error();
    if (*current > newest)
        return makeError("postgres: the database's schema is version " + std::to_string(*current)
                         + ", newer than this program's " + std::to_string(newest)
                         + "; run the newer program or a database of this version");
    int applied = 0;
    for (const PostgresMigration& step : steps) {
        if (step.version <= *current)
            continue;
        if (auto ran = connection.executeScript(step.script); !ran)
            return makeError("postgres: schema step " + std::to_string(step.version) + " failed: " + ran.errorText());
        ++applied;
    }
    if (applied > 0) {
        if (auto cleared = connection.execute("DELETE FROM schema_version"); !cleared)
            return cleared.error();
        if (auto written = connection.run("INSERT INTO schema_version (version) VALUES ($1)", newest); !written)
            return written.error();
    }
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return applied;
}

} // namespace platform
