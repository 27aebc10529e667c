/*
 * Prepares throwaway storage for one test on either backend and removes its folder afterwards.
 * make() gives each object a temporary folder; for PostgreSQL it also starts the one server of the
 * process, creates a new database there, applies the schema and writes a key file. Pools and limit
 * stores are opened later from the URL or folder kept in the object. Setup errors are reported as
 * test failures instead of exceptions, so make() can return an object that is only partly
 * prepared. Stopping or restarting the server affects every object that uses it.
 */
#include "tests/server/accounts/AccountBackends.h"

#include "platform/files/Files.h"
#include "server/accounts/PostgresAccountSchema.h"
#include "server/accounts/PostgresLimitStore.h"
#include "server/accounts/SqliteLimitStore.h"
#include "tests/support/postgres/TestPostgresServer.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace server::accounts::test {

namespace {

// The static pointer keeps ownership, so callers must not delete the result. A failed start leaves
// it empty: this call returns null and the next one tries to start again.
brazzly::testing::TestPostgresServer* sharedServer()
{
    static std::mutex mutex;
    static std::unique_ptr<brazzly::testing::TestPostgresServer> server;
    std::lock_guard lock(mutex);
    if (!server) {
        auto started = brazzly::testing::TestPostgresServer::start();
        if (!started) {
            ADD_FAILURE() << "cannot start PostgreSQL: " << started.errorText();
            return nullptr;
        }
        server = std::move(*started);
    }
    return server.get();
}

std::string temporaryFolder()
{
    // mkdtemp() overwrites the six X's in place, so it needs this writable string, which
    // afterwards holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-account-db-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        ADD_FAILURE() << "cannot make a temporary folder";
    return pattern;
}

} // namespace

std::string nameOf(Backend backend)
{
    return backend == Backend::sqlite ? "Sqlite" : "Postgres";
}

std::shared_ptr<AccountDatabase> AccountDatabase::make(Backend backend)
{
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<AccountDatabase> database(new AccountDatabase(backend));
    database->m_folder = temporaryFolder();
    if (backend == Backend::sqlite)
        return database;
    brazzly::testing::TestPostgresServer* server = sharedServer();
    if (!server)
        return database;
    static std::atomic<int> made{0};
    // The process id and an atomic counter form the name, such as accounts_4321_1 and then
    // accounts_4321_2, so calls from several threads get different databases.
    const std::string name = "accounts_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
    if (auto created = server->createDatabase(name); !created)
        ADD_FAILURE() << created.errorText();
    database->m_url = server->url(name);
    auto connection = platform::PostgresConnection::open(database->m_url);
    if (!connection) {
        ADD_FAILURE() << connection.errorText();
        return database;
    }
    const platform::PostgresSchemaTrack tracks[] = {PostgresAccountSchema::track()};
    if (auto migrated = platform::PostgresMigrations::apply(*connection, tracks, 42); !migrated)
        ADD_FAILURE() << migrated.errorText();
    database->m_keyFile = platform::joinPath(database->m_folder, "shared-mail.key");
    if (auto written = platform::writeFileAtomically(database->m_keyFile, std::string(64, 'a') + "\n",
                                                     platform::Access::OwnerOnly);
        !written)
        ADD_FAILURE() << written.errorText();
    return database;
}

AccountDatabase::~AccountDatabase()
{
    // The PostgreSQL limit store was built on this pool, so it must be destroyed before this
    // object. The error code below keeps a failed removal from throwing out of the destructor.
    m_limitPool.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::unique_ptr<platform::PostgresPool> AccountDatabase::openPool(std::size_t size) const
{
    return std::make_unique<platform::PostgresPool>(
        platform::PostgresPool::Options{.url = m_url, .size = size, .leaseWait = std::chrono::milliseconds(2000)});
}

std::unique_ptr<LimitStore> AccountDatabase::openLimitStore()
{
    if (m_backend == Backend::postgres) {
        m_limitPool = openPool();
        return std::make_unique<PostgresLimitStore>(*m_limitPool);
    }
    const std::string path = platform::joinPath(m_folder, "limits.sqlite");
    if (auto made = platform::createOwnerOnlyFile(path); !made)
        ADD_FAILURE() << made.errorText();
    auto store = SqliteLimitStore::open(path);
    if (!store) {
        ADD_FAILURE() << store.errorText();
        return nullptr;
    }
    return std::move(*store);
}

std::string AccountDatabase::storedText() const
{
    auto connection = platform::PostgresConnection::open(m_url);
    if (!connection) {
        ADD_FAILURE() << connection.errorText();
        return {};
    }
    std::string text;
    // Casting the row alias t to text puts all the columns of a row into one value, so no column
    // names are needed here. A table that cannot be read is reported and skipped, and the rest are
    // still collected.
    for (const char* table : {"accounts", "account_sessions", "account_mail_codes", "account_mail_queue",
                              "account_limit_events", "account_limit_marks"}) {
        auto rows = connection->execute(std::string("SELECT CAST(t AS text) FROM ") + table + " t");
        if (!rows) {
            ADD_FAILURE() << rows.errorText();
            continue;
        }
        for (int row = 0; row < rows->rowCount(); ++row)
            text += std::string(rows->text(row, 0)) + "\n";
    }
    return text;
}

platform::Status AccountDatabase::stopServer()
{
    return sharedServer()->stop();
}

platform::Status AccountDatabase::restartServer()
{
    return sharedServer()->restart();
}

} // namespace server::accounts::test
