#pragma once
// Helpers shared by the server tests: temporary folders, a form encoder
// that keeps field order, an in-process server on a free loopback port
// with its request log captured, and a reader for its JSON answers.

#include "platform/json/JsonRecord.h"
#include "server/RecipeServer.h"
#include "tests/support/postgres/TestPostgresServer.h"

#include <httplib.h>

#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace server_test {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A fresh folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string pathOf(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The standard form encoding, fields in the order given.
std::string formBody(const Fields& fields);

std::string sourceCatalogue();

// A data folder made by one first start per test binary: database,
// pictures and key. Tests copy it instead of drawing every picture again.
const std::string& preparedDataFolder();

// Where a test server keeps its data: the SQLite file of its data folder,
// or a fresh database of its own on the test binary's PostgreSQL server.
enum class Backend { sqlite, postgres };

// Both, for INSTANTIATE_TEST_SUITE_P, and the name a case is shown with.
inline const std::vector<Backend> bothBackends = {Backend::sqlite, Backend::postgres};
std::string nameOf(Backend backend);
template <class ParamInfo>
std::string backendName(const ParamInfo& info)
{
    return nameOf(info.param);
}

// The PostgreSQL server the test binary shares, started at its first use
// and stopped when the binary ends; each test server has a database of its
// own on it.
brazzly::testing::TestPostgresServer& sharedPostgres();
// The mail-queue key every instance on the shared cluster is given.
const std::string& sharedMailKeyFile();
// A new empty database on it: its libpq URL.
std::string freshPostgresDatabase();

// A server on 127.0.0.1 port 0 over a copy of the prepared data folder.
class RunningServer {
public:
    struct Options {
        Backend backend = Backend::sqlite;
        // On PostgreSQL: this database instead of a copy of the prepared one.
        std::optional<std::string> databaseUrl;
        std::optional<std::string> publicUrl;
        std::optional<std::string> apiKeyFile;
        std::string clockText = "202403151230";
        // The tests read the mail outbox, as the development flag allows.
        bool development = true;
        // Seconds since the epoch for console sessions; the real time when empty.
        std::function<std::int64_t()> consoleClock;
        // Applied to the settings just before each start, for limits and
        // the like.
        std::function<void(server::ServerOptions&)> adjust;

        static Options on(Backend chosen)
        {
            Options options;
            options.backend = chosen;
            return options;
        }
    };

    RunningServer() : RunningServer(Options{}) {}
    explicit RunningServer(Options options);
    ~RunningServer();

    // Stops the server and starts it again on the same data folder, with
    // the options as they are then (a test may change the clock first).
    void restart();
    Options& options() { return m_options; }
    void stop();

    server::RecipeServer& server() { return *m_server; }
    const std::string& dataFolder() const { return m_data.path(); }
    std::string apiKey() const;
    Backend backend() const { return m_options.backend; }
    // The PostgreSQL database's URL; empty on SQLite.
    const std::string& databaseUrl() const { return m_databaseUrl; }
    // Runs SQL on the server's database as an operator would by hand
    // (sqlite3 on the file, psql on the database), beside the server.
    platform::Status execute(const std::string& sql) const;
    // The push sender's key from the data folder.
    std::string senderKey() const;

    httplib::Result post(const std::string& endpoint, const Fields& fields);
    httplib::Result postRaw(const std::string& endpoint, const std::string& body,
                            const std::string& contentType = "application/x-www-form-urlencoded");
    httplib::Result get(const std::string& path);
    // The answer body of a POST that must succeed with 200.
    std::string postText(const std::string& endpoint, const Fields& fields);

    std::vector<std::string> logLines() const;
    // The log, once it holds at least `count` lines: a request's line is
    // written just after its answer has gone out, so the client can be
    // a moment ahead of it. Gives up after two seconds.
    std::vector<std::string> logLinesOnce(std::size_t count) const;

    // Where the app's endpoints live, e.g. "/api".
    static std::string api(const std::string& endpoint) { return std::string("/api") + endpoint; }
    // A client of the server, for requests the helpers above do not make.
    httplib::Client client() const;

private:
    void startServer();

    // Declared so that the server goes first and the folder last.
    Options m_options;
    TemporaryFolder m_data;
    std::string m_databaseUrl;
    mutable std::mutex m_logMutex;
    std::shared_ptr<std::vector<std::string>> m_log = std::make_shared<std::vector<std::string>>();
    std::unique_ptr<server::RecipeServer> m_server;
};

// An answer read into one of the app's records the way the app reads it.
// A failed read throws, which fails the test with the message and the text.
template <class Record>
Record readAnswer(const std::string& text)
{
    auto record = platform::readRecord<Record>(text);
    if (!record)
        throw std::runtime_error("cannot read answer: " + record.errorText() + "\n" + text);
    return *record;
}

} // namespace server_test
