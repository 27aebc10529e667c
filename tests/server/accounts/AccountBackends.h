#pragma once
// The two places the account service keeps its data, for suites that run
// on both: SQLite (accounts.sqlite in the service's data folder) and
// PostgreSQL. One PostgreSQL cluster serves the whole test program (started
// at the first use, stopped by its PID at exit); every AccountDatabase is a
// fresh database in it with the `accounts` track migrated, and a mail key
// file its instances share.

#include "platform/base/Result.h"
#include "platform/postgres/PostgresPool.h"
#include "server/accounts/LimitStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace server::accounts::test {

enum class Backend { sqlite, postgres };

std::string nameOf(Backend backend);
inline std::ostream& operator<<(std::ostream& out, Backend backend) { return out << nameOf(backend); }

// For INSTANTIATE_TEST_SUITE_P's names.
struct BackendName {
    std::string operator()(const ::testing::TestParamInfo<Backend>& info) const { return nameOf(info.param); }
};

#define BRAZZLY_ON_EACH_BACKEND(suite)                                                                                 \
    INSTANTIATE_TEST_SUITE_P(Backends, suite,                                                                          \
                             ::testing::Values(::server::accounts::test::Backend::sqlite,                              \
                                               ::server::accounts::test::Backend::postgres),                           \
                             ::server::accounts::test::BackendName())

// What the instances of one test share.
class AccountDatabase {
public:
    static std::shared_ptr<AccountDatabase> make(Backend backend);
    ~AccountDatabase();

    Backend backend() const { return m_backend; }
    // PostgreSQL only.
    const std::string& url() const { return m_url; }
    const std::string& mailKeyFile() const { return m_keyFile; }
    // A pool of an instance's own (PostgreSQL only).
    std::unique_ptr<platform::PostgresPool> openPool(std::size_t size = 4) const;
    // A limit store on this database (an SQLite file of its own on SQLite).
    std::unique_ptr<LimitStore> openLimitStore();
    // Every row of the account tables as text (PostgreSQL only).
    std::string storedText() const;
    // Stops and starts the whole cluster (PostgreSQL only): every database
    // goes away and comes back.
    static platform::Status stopServer();
    static platform::Status restartServer();

private:
    explicit AccountDatabase(Backend backend) : m_backend(backend) {}

    Backend m_backend;
    std::string m_folder;
    std::string m_url;
    std::string m_keyFile;
    std::unique_ptr<platform::PostgresPool> m_limitPool;
};

} // namespace server::accounts::test
