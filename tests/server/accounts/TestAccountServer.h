#pragma once
// The account service on the server's own HTTP layer on a free 127.0.0.1
// port, in a temporary data folder, for one test. Passwords are hashed at
// the cheap test cost, the clock stands still until a test moves it, and
// every log line (the service's own and one request line per request, as
// the server's request log writes them: method, path, status) is kept.

#include "server/accounts/AccountService.h"
#include "server/http/HttpServer.h"
#include "server/http/WorkerPool.h"
#include "tests/server/accounts/AccountBackends.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace server::accounts::test {

struct Answer {
    int status = 0;
    std::string contentType;
    std::string body;
    // The body read as JSON; null when it is not JSON.
    nlohmann::json json;

    std::string errorCode() const;
    // Leaf codes of a failure with several problems, in order.
    std::vector<std::string> innerCodes() const;
};

class TestAccountServer {
public:
    struct Options {
        bool developmentMode = true;
        // Every test request comes from 127.0.0.1: room for all of them.
        HashingGate::Limits hashing{4, 16, 16, 16};
        // PostgreSQL when given; accounts.sqlite in the data folder otherwise.
        std::shared_ptr<AccountDatabase> database;
    };

    TestAccountServer();
    explicit TestAccountServer(Options options);
    ~TestAccountServer();
    TestAccountServer(const TestAccountServer&) = delete;
    TestAccountServer& operator=(const TestAccountServer&) = delete;

    int port() const { return m_port; }
    std::string baseUrl() const;                 // http://127.0.0.1:PORT
    std::string serviceUrl() const;              // ...:PORT/auth
    const std::string& dataFolder() const { return m_dataFolder; }
    AccountService& service() { return *m_service; }
    // Every stored row as text (on SQLite: the database file and its
    // write-ahead log).
    std::string storedText() const;

    // A JSON operation: POST /auth/<operation>.
    Answer call(const std::string& operation, const nlohmann::json& body);
    Answer post(const std::string& path, const std::string& body, const std::string& contentType);
    // A GET of a path ("/auth/health") or of a full link from a mail.
    Answer get(const std::string& pathOrLink);

    void advanceClock(std::int64_t seconds) { m_clock += seconds; }
    std::int64_t now() const { return m_clock; }

    std::vector<std::string> logLines() const;

    // The .eml files of the outbox, oldest first, and the links in the
    // newest one whose name ends with "-<kind>.eml".
    std::vector<std::string> outboxFiles() const;
    std::string readOutboxFile(const std::string& name) const;
    std::string newestLink(const std::string& kind) const;

    static constexpr std::int64_t startTime = 1'700'000'000;

private:
    void keepLine(const std::string& line);

    std::string m_dataFolder;
    std::atomic<std::int64_t> m_clock{startTime};
    mutable std::mutex m_logMutex;
    std::vector<std::string> m_log;
    std::shared_ptr<AccountDatabase> m_database;
    std::unique_ptr<platform::PostgresPool> m_pool;
    std::unique_ptr<AccountService> m_service;
    http::WorkerPool m_workers{4};
    std::unique_ptr<http::HttpServer> m_http;
    int m_port = -1;
};

// A session from a sign-up or sign-in answer.
struct Session {
    std::string userId;
    std::string idToken;
    std::string refreshToken;

    static Session from(const Answer& answer);
};

} // namespace server::accounts::test
