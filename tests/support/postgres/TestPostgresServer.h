#pragma once
// A PostgreSQL server of a test's own: a fresh cluster in a temporary
// folder, reached only through a Unix socket in that folder, stopped by its
// PID and removed when the object goes. PostgreSQL refuses to run as root,
// so under root the cluster belongs to the `postgres` user and its programs
// run as that user.
//
//     auto server = TestPostgresServer::start();
//     ASSERT_TRUE(server) << server.errorText();
//     auto connection = platform::PostgresConnection::open((*server)->url());

#include "platform/base/Result.h"

#include <memory>
#include <string>
#include <sys/types.h>

namespace brazzly::testing {

class TestPostgresServer {
public:
    static platform::Result<std::unique_ptr<TestPostgresServer>> start();
    ~TestPostgresServer();
    TestPostgresServer(const TestPostgresServer&) = delete;
    TestPostgresServer& operator=(const TestPostgresServer&) = delete;

    // A libpq URL for one database of the cluster (`postgres` is always there).
    std::string url(const std::string& database = "postgres") const;
    platform::Status createDatabase(const std::string& name);

    // Stops the server (fast shutdown: connections are cut), keeping its
    // files, and starts it again on them: the database going away and
    // coming back.
    platform::Status stop();
    platform::Status restart();
    pid_t pid() const { return m_pid; }
    const std::string& folder() const { return m_folder; }

private:
    TestPostgresServer() = default;
    platform::Status initialise();
    platform::Status launch();
    platform::Status waitUntilReady();

    std::string m_folder;
    std::string m_binaries;
    uid_t m_user = 0;
    gid_t m_group = 0;
    bool m_switchUser = false;
    pid_t m_pid = -1;
};

} // namespace brazzly::testing
