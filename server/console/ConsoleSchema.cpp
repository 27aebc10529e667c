/*
 * Holds the SQL that builds the console's tables in PostgreSQL as numbered steps, and hands them
 * to the migration code as the track named "console".
 */
#include "server/console/ConsoleSchema.h"

#include "server/console/NotificationHistorySchema.h"

namespace server::console {

namespace {

// The statements have no IF NOT EXISTS, so running this step twice on one database fails. The
// (kind, id) index serves one kind's audit entries in id order, and record_version's key lets two
// kinds use the same id.
constexpr const char* editorsAndAudit = R"sql(
CREATE TABLE console_editor (
    user_id text PRIMARY KEY,
    email text NOT NULL,
    granted_at bigint NOT NULL
);
CREATE TABLE console_session (
    digest text PRIMARY KEY,
    user_id text NOT NULL,
    email text NOT NULL,
    csrf_token text NOT NULL,
    last_seen bigint NOT NULL
);
CREATE INDEX console_session_user ON console_session (user_id);
CREATE TABLE console_audit (
    id bigserial PRIMARY KEY,
    at bigint NOT NULL,
    who text NOT NULL,
    action text NOT NULL,
    kind text NOT NULL,
    record_id text NOT NULL,
    before_json text NOT NULL,
    after_json text NOT NULL
);
CREATE INDEX console_audit_kind ON console_audit (kind, id);
CREATE TABLE record_version (
    kind text NOT NULL,
    id text NOT NULL,
    version bigint NOT NULL,
    changed_by text NOT NULL,
    changed_at bigint NOT NULL,
    PRIMARY KEY (kind, id)
);
)sql";

constexpr platform::PostgresMigration steps[] = {
    {1, editorsAndAudit},
    {2, NotificationHistorySchema::postgres},
};

} // namespace

platform::PostgresSchemaTrack ConsoleSchema::track()
{
    return {"console", steps};
}

} // namespace server::console
