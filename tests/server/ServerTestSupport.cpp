/*
 * Runs real servers inside the test process, cheaply enough for each test to have its own. The
 * costly first start happens once per backend, in function-local statics, and every RunningServer
 * then works on a copy of the result. Its constructor fills the data folder, and on PostgreSQL
 * settles the database, before startServer turns the options into settings. Requests go out
 * through client() to the port of the moment, and log lines come back through a callback into a
 * list guarded by a mutex. Most helpers throw when they fail, which fails the test that called
 * them.
 */
#include "ServerTestSupport.h"

#include "platform/postgres/PostgresConnection.h"
#include "platform/sqlite/SqliteDatabase.h"

#include <atomic>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <thread>

namespace server_test {

TemporaryFolder::TemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-server-test-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so it needs the string's own writable
    // buffer.
    char* made = mkdtemp(pattern.data());
    if (!made)
        throw std::runtime_error("cannot make a temporary folder");
    m_path = made;
}

TemporaryFolder::~TemporaryFolder()
{
    // The overload with an error code doesn't throw for a file that can't be removed, which
    // matters in a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

// Letters, digits and - _ . ~ stay, a space becomes + and other bytes become % with two hex
// digits. The fields {"id", "1"} and {"q", "a b&c"} give id=1&q=a+b%26c, since & is 0x26: 0x26 >>
// 4 is 2 and 0x26 & 15 is 6.
std::string formBody(const Fields& fields)
{
    auto encode = [](const std::string& text) {
        static const char* hex = "0123456789ABCDEF";
        std::string encoded;
        // Unsigned, because a byte above 127 in a signed char would be negative and index outside
        // hex. UTF-8 text is encoded byte by byte.
        for (unsigned char c : text) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                c == '.' || c == '~') {
                encoded.push_back(static_cast<char>(c));
            } else if (c == ' ') {
                encoded.push_back('+');
            } else {
                encoded.push_back('%');
                encoded.push_back(hex[c >> 4]);
                encoded.push_back(hex[c & 15]);
            }
        }
        return encoded;
    };
    std::string body;
    for (const auto& [name, value] : fields)
        body += (body.empty() ? "" : "&") + encode(name) + "=" + encode(value);
    return body;
}

std::string sourceCatalogue()
{
    return std::string(BRAZZLY_SOURCE_DIR) + "/server/catalogue";
}

const std::string& preparedDataFolder()
{
    static TemporaryFolder folder;
    // The lambda runs on the first call only. Its server is destroyed when it returns, so nobody
    // copies the folder while that server still writes to it. If it throws, the static stays unset
    // and the next call tries again.
    static bool prepared = [] {
        server::RecipeServer::Settings settings;
        settings.options.port = 0;
        settings.options.dataFolder = folder.pathOf("data");
        settings.options.catalogueFolder = sourceCatalogue();
        settings.log = nullptr;
        auto started = server::RecipeServer::start(std::move(settings));
        if (!started)
            throw std::runtime_error("first start failed: " + started.errorText());
        return true;
    }();
    (void)prepared;
    static const std::string path = folder.pathOf("data");
    return path;
}

// Becomes part of a test's name, where GoogleTest accepts only letters, digits and underscores.
std::string nameOf(Backend backend)
{
    return backend == Backend::sqlite ? "Sqlite" : "Postgres";
}

brazzly::testing::TestPostgresServer& sharedPostgres()
{
    // A failed start leaves the static unset, so the next test that asks tries again and reports
    // the error itself.
    static std::unique_ptr<brazzly::testing::TestPostgresServer> server = [] {
        auto started = brazzly::testing::TestPostgresServer::start();
        if (!started)
            throw std::runtime_error("cannot start PostgreSQL: " + started.errorText());
        return std::move(*started);
    }();
    return *server;
}

namespace {

// Gives brazzly_test_1, brazzly_test_2 and so on. Unique within this process, which is enough on a
// PostgreSQL server that the process has to itself.
std::string newDatabaseName()
{
    static std::atomic<int> made{0};
    return "brazzly_test_" + std::to_string(++made);
}

void runOnPostgres(const std::string& url, const std::string& sql)
{
    auto connection = platform::PostgresConnection::open(url);
    if (!connection)
        throw std::runtime_error(connection.errorText());
    if (auto ran = connection->executeScript(sql); !ran)
        throw std::runtime_error(ran.errorText());
}

// A database migrated and loaded by one first start, copied for each test
// server as PostgreSQL copies a template: loading it every time would cost
// most of a quick test's time.
const std::string& preparedPostgresDatabase()
{
    static const std::string name = [] {
        const std::string prepared = "brazzly_prepared";
        // A first start that failed leaves its half-made database.
        runOnPostgres(sharedPostgres().url(), "DROP DATABASE IF EXISTS " + prepared);
        if (auto made = sharedPostgres().createDatabase(prepared); !made)
            throw std::runtime_error(made.errorText());
        // Needed for this one start only: what is kept is the database, and the folder goes when
        // the lambda returns.
        TemporaryFolder folder;
        server::RecipeServer::Settings settings;
        settings.options.port = 0;
        settings.options.dataFolder = folder.pathOf("data");
        // Uses the pictures the SQLite first start has already made.
        settings.options.mediaFolder = preparedDataFolder() + "/media";
        settings.options.catalogueFolder = sourceCatalogue();
        settings.options.database = sharedPostgres().url(prepared);
        settings.log = nullptr;
        // This server must be gone before the first copy, since PostgreSQL refuses to copy a
        // template that has other sessions. It ends with the lambda, before any caller learns the
        // name.
        auto started = server::RecipeServer::start(std::move(settings));
        if (!started)
            throw std::runtime_error("first start on PostgreSQL failed: " + started.errorText());
        return prepared;
    }();
    return name;
}

} // namespace

std::string freshPostgresDatabase()
{
    const std::string name = newDatabaseName();
    if (auto made = sharedPostgres().createDatabase(name); !made)
        throw std::runtime_error(made.errorText());
    return sharedPostgres().url(name);
}

RunningServer::RunningServer(Options options) : m_options(std::move(options))
{
    if (m_options.backend == Backend::postgres) {
        if (m_options.databaseUrl) {
            m_databaseUrl = *m_options.databaseUrl;
        } else {
            const std::string name = newDatabaseName();
            // Runs over the server's default URL, not the template's, so this connection doesn't
            // itself block the copy.
            runOnPostgres(sharedPostgres().url(),
                          "CREATE DATABASE \"" + name + "\" TEMPLATE \"" + preparedPostgresDatabase() + "\"");
            m_databaseUrl = sharedPostgres().url(name);
        }
    }
    // Copies the contents of the prepared folder straight into m_data, with no extra level
    // between.
    std::filesystem::copy(preparedDataFolder(), m_data.path(), std::filesystem::copy_options::recursive);
    // A server on PostgreSQL must not need, or make, the SQLite file.
    if (m_options.backend == Backend::postgres) {
        // Removing a file that isn't there is no error, so the -wal and -shm files may be missing.
        for (const char* ending : {"", "-wal", "-shm"})
            std::filesystem::remove(m_data.pathOf(std::string(server::RecipeServer::databaseFileName) + ending));
    }
    startServer();
}

RunningServer::~RunningServer()
{
    stop();
}

// Reads m_options afresh at each start, which is how a change made through options() reaches a
// restarted server. The port is chosen anew as well, so a client made before a restart may point
// at the wrong one.
void RunningServer::startServer()
{
    server::RecipeServer::Settings settings;
    settings.options.port = 0;
    settings.options.dataFolder = m_data.path();
    settings.options.catalogueFolder = sourceCatalogue();
    settings.options.publicUrl = m_options.publicUrl;
    settings.options.apiKeyFile = m_options.apiKeyFile;
    settings.options.development = m_options.development;
    if (!m_databaseUrl.empty())
        settings.options.database = m_databaseUrl;
    // Kept small: a test's server never needs the defaults' threads.
    settings.options.accountThreads = 4;
    // Runs after the values above are set, so it can override them.
    if (m_options.adjust)
        m_options.adjust(settings.options);
    // Called from the server's side while a test may be reading the log, hence the lock. It uses
    // this object's mutex, so the server must not outlive the object.
    settings.log = [log = m_log, this](const std::string& line) {
        std::lock_guard lock(m_logMutex);
        log->push_back(line);
    };
    // The text is copied here, so a new clockText takes effect at the next restart and not before.
    settings.clock = [text = m_options.clockText] { return text; };
    auto started = server::RecipeServer::start(std::move(settings));
    if (!started)
        throw std::runtime_error("server did not start: " + started.errorText());
    m_server = std::move(*started);
}

// Harmless when repeated. Until a restart, server() and the request helpers have no server to use,
// while the log, the data folder and execute still work.
void RunningServer::stop()
{
    m_server.reset();
}

// The old server is gone before the new one opens the same data. The log is kept, so it holds the
// lines of both runs.
void RunningServer::restart()
{
    stop();
    startServer();
}

std::string RunningServer::apiKey() const
{
    auto path = m_options.apiKeyFile.value_or(m_data.path() + "/api.key");
    auto key = server::ApiKey::readFrom(path);
    if (!key)
        throw std::runtime_error(key.errorText());
    return key->secretText();
}

// Opens a connection of its own for each call and returns errors instead of throwing, so a test
// can expect a statement to fail.
platform::Status RunningServer::execute(const std::string& sql) const
{
    if (m_options.backend == Backend::postgres) {
        auto connection = platform::PostgresConnection::open(m_databaseUrl);
        if (!connection)
            return connection.error();
        return connection->executeScript(sql);
    }
    auto database = platform::SqliteDatabase::open(m_data.pathOf(server::RecipeServer::databaseFileName));
    if (!database)
        return database.error();
    return database->exec(sql);
}

std::string RunningServer::senderKey() const
{
    auto key = server::ApiKey::readFrom(m_data.path() + "/" + server::ApiKey::senderFileName);
    if (!key)
        throw std::runtime_error(key.errorText());
    return key->secretText();
}

// Reads the port at the time of the call. A request that may wait longer than ten seconds for its
// answer needs a longer read timeout set on the client.
httplib::Client RunningServer::client() const
{
    httplib::Client client("127.0.0.1", m_server->port());
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    return client;
}

httplib::Result RunningServer::post(const std::string& endpoint, const Fields& fields)
{
    return postRaw(endpoint, formBody(fields));
}

httplib::Result RunningServer::postRaw(const std::string& endpoint, const std::string& body,
                                       const std::string& contentType)
{
    // Each request has a new client, so no connection or header carries over from one to the next.
    return client().Post(endpoint.c_str(), body, contentType.c_str());
}

httplib::Result RunningServer::get(const std::string& path)
{
    return client().Get(path.c_str());
}

std::string RunningServer::postText(const std::string& endpoint, const Fields& fields)
{
    auto result = post(endpoint, fields);
    if (!result)
        throw std::runtime_error("no answer from " + endpoint);
    // The message carries the status and the body, so the failed test shows what the server said.
    if (result->status != 200)
        throw std::runtime_error(endpoint + " answered " + std::to_string(result->status) + ": " + result->body);
    return result->body;
}

std::vector<std::string> RunningServer::logLines() const
{
    // Returns a copy made under the lock, so the caller can walk it while the server adds lines.
    std::lock_guard lock(m_logMutex);
    return *m_log;
}

std::vector<std::string> RunningServer::logLinesOnce(std::size_t count) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The lock is held only inside logLines, leaving the server free to write between looks. The
    // count covers the whole log since construction, not just new lines, and the caller must check
    // the size, as a timeout returns fewer.
    while (logLines().size() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return logLines();
}

} // namespace server_test
