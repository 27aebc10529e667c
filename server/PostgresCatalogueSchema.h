#pragma once
// The catalogue track of the shared PostgreSQL schema: the same tables as
// the SQLite file (ServerSchema), the catalogue's change log and its
// triggers, and the mark that the sample catalogue is loaded. Every
// catalogue table's trigger counts the change in catalogue_version, logs
// it in catalogue_change under the new version and notifies
// `catalogue_change`, so each instance makes its answers again at once,
// for an edit by any instance or by hand in psql.

#include "platform/postgres/PostgresMigrations.h"

namespace server {

class PostgresCatalogueSchema {
public:
    static platform::PostgresSchemaTrack track();

    // The notification channel the triggers send on.
    static constexpr const char* channel = "catalogue_change";
    // While a transaction has this setting on, the triggers log nothing:
    // loading the sample catalogue is no change anyone has seen.
    static constexpr const char* loadingSetting = "brazzly.loading_catalogue";
};

} // namespace server
