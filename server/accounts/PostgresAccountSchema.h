#pragma once
// The account service's tables on PostgreSQL, the `accounts` track of the
// server's migrations: accounts, sessions, the codes of mailed links, the
// limits' counts and the mail queue. A released step never changes; a
// change is a new step at the end.

#include "platform/postgres/PostgresMigrations.h"

namespace server::accounts {

class PostgresAccountSchema {
public:
    static platform::PostgresSchemaTrack track();
};

} // namespace server::accounts
