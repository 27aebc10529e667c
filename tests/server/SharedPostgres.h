#pragma once
// One PostgreSQL cluster for the whole test binary, started on first use
// (initdb takes a second or two) and stopped by its PID when the binary
// ends; each test takes a fresh database of it.

#include "tests/support/postgres/TestPostgresServer.h"

#include <string>

namespace server_test {

// The cluster, or null with the reason in `why` when it cannot start.
brazzly::testing::TestPostgresServer* sharedPostgres(std::string* why = nullptr);

// The URL of a new, empty database of the shared cluster, named after the
// running test; empty when there is none.
std::string freshDatabase();

} // namespace server_test
