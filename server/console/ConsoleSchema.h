#pragma once
// The console track of the shared PostgreSQL schema: the editor role,
// console sessions, the audit log and record versions. The console's
// other parts add their tables as later steps of this track.

#include "platform/postgres/PostgresMigrations.h"

namespace server::console {

class ConsoleSchema {
public:
    static platform::PostgresSchemaTrack track();
};

} // namespace server::console
