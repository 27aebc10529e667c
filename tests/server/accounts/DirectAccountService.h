#pragma once
// The account service without HTTP around it, for one test: requests go
// straight to AccountService::handle with the source address a test names.
// A temporary data folder, passwords hashed at the cheap test cost, a clock
// that stands still until the test moves it, and every log line kept. On
// PostgreSQL, two of them given one AccountDatabase are two instances of
// one service (each with a pool and a data folder of its own).

#include "server/accounts/AccountService.h"
#include "tests/server/accounts/AccountBackends.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace server::accounts::test {

struct DirectAnswer {
    int status = 0;
    nlohmann::json json;
    std::vector<std::pair<std::string, std::string>> headers;

    std::string errorCode() const;
    // The header's value, or "" when the answer has none.
    std::string header(const std::string& name) const;
};

class DirectAccountService {
public:
    // `adjust` may change the settings before the service opens.
    explicit DirectAccountService(std::function<void(AccountService::Settings&)> adjust = {});
    explicit DirectAccountService(Backend backend, std::function<void(AccountService::Settings&)> adjust = {});
    explicit DirectAccountService(std::shared_ptr<AccountDatabase> database,
                                  std::function<void(AccountService::Settings&)> adjust = {});
    ~DirectAccountService();
    DirectAccountService(const DirectAccountService&) = delete;
    DirectAccountService& operator=(const DirectAccountService&) = delete;

    // Opens the service again on the same data folder (a restart).
    void reopen();

    // POST <prefix>/<operation> with a JSON body, from `source`.
    DirectAnswer call(const std::string& operation, const nlohmann::json& body, const std::string& source = "192.0.2.1");

    // Sign-up, returning the answer's refresh and ID tokens.
    struct Tokens {
        std::string idToken;
        std::string refreshToken;
    };
    Tokens signUp(const std::string& email, const std::string& password, const std::string& source = "192.0.2.1");

    void advanceClock(std::int64_t seconds) { m_clock += seconds; }
    const std::shared_ptr<AccountDatabase>& database() const { return m_database; }
    AccountService& service() { return *m_service; }
    const std::string& dataFolder() const { return m_dataFolder; }
    std::vector<std::string> outboxFiles() const;
    std::vector<std::string> logLines() const;

    static constexpr std::int64_t startTime = 1'700'000'000;

private:
    std::shared_ptr<AccountDatabase> m_database;
    std::unique_ptr<platform::PostgresPool> m_pool;
    std::string m_dataFolder;
    std::function<void(AccountService::Settings&)> m_adjust;
    std::atomic<std::int64_t> m_clock{startTime};
    mutable std::mutex m_logMutex;
    std::vector<std::string> m_log;
    std::unique_ptr<AccountService> m_service;
};

} // namespace server::accounts::test
