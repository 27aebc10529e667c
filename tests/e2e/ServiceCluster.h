#pragma once
// Several brazzly-server instances as one service, the way production runs
// them: one PostgreSQL database, one media folder and the same keys for
// all, each instance with its own data folder and port, and a real nginx
// in front. Everything lives in one temporary folder, removed at the end;
// every process is stopped by its PID.
//
//     ServiceCluster cluster(postgres, "cross", 3);
//     ASSERT_TRUE(cluster.start()) << ...;
//     httplib::Client a(cluster.instance(0).origin());      // one instance
//     httplib::Client front(cluster.front());               // through nginx

#include "NginxUpstream.h"
#include "ServerInstance.h"

#include "platform/postgres/PostgresRows.h"
#include "tests/support/postgres/TestPostgresServer.h"

#include <memory>
#include <string>
#include <vector>

namespace brazzly::e2e {

class ServiceCluster {
public:
    // `database` is made in `postgres` by start(); `flags` go to every instance.
    ServiceCluster(testing::TestPostgresServer& postgres, std::string database, int instances,
                   std::vector<std::string> flags = {});
    ~ServiceCluster();
    ServiceCluster(const ServiceCluster&) = delete;
    ServiceCluster& operator=(const ServiceCluster&) = delete;

    // The database, keys and folders, then the instances one after the
    // other, then nginx in front of them.
    platform::Status start();
    // Only the database, keys and folders: the instances are then started
    // by the test (instance(i).start() or launch()), and nginx not at all.
    platform::Status prepare();

    ServerInstance& instance(int index) { return *m_instances.at(static_cast<std::size_t>(index)); }
    int instanceCount() const { return static_cast<int>(m_instances.size()); }
    // nginx's address: the service as clients see it.
    std::string front() const;

    const std::string& databaseUrl() const { return m_databaseUrl; }
    const std::string& folder() const { return m_folder; }
    const std::string& mediaFolder() const { return m_mediaFolder; }
    const std::string& apiKey() const { return m_apiKey; }
    const std::string& senderKey() const { return m_senderKey; }

    // One statement on the service's database, on a connection of its own.
    platform::Result<platform::PostgresRows> query(const std::string& sql) const;
    // The same through the psql program, as an operator types it.
    platform::Status psql(const std::string& sql) const;

private:
    platform::Status writeKeys();

    testing::TestPostgresServer& m_postgres;
    std::string m_database;
    std::string m_databaseUrl;
    std::string m_folder;
    std::string m_mediaFolder;
    std::string m_apiKey;
    std::string m_senderKey;
    std::vector<std::string> m_flags;
    int m_frontPort = 0;
    std::vector<std::unique_ptr<ServerInstance>> m_instances;
    std::unique_ptr<NginxUpstream> m_nginx;
};

} // namespace brazzly::e2e
