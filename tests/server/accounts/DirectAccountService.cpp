/*
 * Runs an account service inside the test process and talks to it without a network. The
 * constructors all end in the one that takes a database, which prepares the pool and a temporary
 * folder and then calls reopen to build the settings and open the service. Requests go through
 * call, which turns JSON into an AccountRequest and the reply into a DirectAnswer; signUp is built
 * on it. Database, pool, folder, clock and log belong to this object and not to the service, so
 * they outlast a reopen. The service must have opened before a request is made.
 */
#include "tests/server/accounts/DirectAccountService.h"

#include "platform/files/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace server::accounts::test {

std::string DirectAnswer::errorCode() const
{
    // A success, or a body that was not JSON and so became null, gives an empty code. The key is
    // checked first because reading a missing key of a const JSON object is undefined.
    if (!json.is_object() || !json.contains("error"))
        return {};
    return json["error"].value("code", "");
}

std::string DirectAnswer::header(const std::string& name) const
{
    // Names are compared exactly, case included, and the first match wins.
    for (const auto& [key, value] : headers)
        if (key == name)
            return value;
    return {};
}

DirectAccountService::DirectAccountService(std::function<void(AccountService::Settings&)> adjust)
    : DirectAccountService(Backend::sqlite, std::move(adjust))
{
}

DirectAccountService::DirectAccountService(Backend backend, std::function<void(AccountService::Settings&)> adjust)
    : DirectAccountService(AccountDatabase::make(backend), std::move(adjust))
{
}

DirectAccountService::DirectAccountService(std::shared_ptr<AccountDatabase> database,
                                           std::function<void(AccountService::Settings&)> adjust)
    : m_database(std::move(database)), m_adjust(std::move(adjust))
{
    // The pool stays null on SQLite, and reopen uses that to decide whether to set PostgreSQL up.
    if (m_database->backend() == Backend::postgres)
        m_pool = m_database->openPool();
    std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-accounts-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs the string's own writable
    // buffer.
    if (!mkdtemp(pattern.data()))
        ADD_FAILURE() << "cannot make a temporary folder";
    m_dataFolder = pattern;
    reopen();
}

DirectAccountService::~DirectAccountService()
{
    // The service goes first because its settings hold a plain pointer to the pool, and the folder
    // goes last, when nothing uses it. The error code keeps a failed removal from throwing out of
    // the destructor.
    m_service.reset();
    m_pool.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_dataFolder, ignored);
}

void DirectAccountService::reopen()
{
    // The old service is closed before the new one opens the same data folder.
    m_service.reset();
    AccountService::Settings settings;
    settings.dataFolder = m_dataFolder;
    settings.publicUrl = "http://127.0.0.1:8080";
    settings.developmentMode = true;
    if (m_pool) {
        settings.postgres = m_pool.get();
        settings.mailKeyFile = m_database->mailKeyFile();
    }
    settings.passwordCost = PasswordCost::cheapForTestsOnly;
    // The clock is read at each call, so advanceClock also reaches a service that is already open.
    settings.clock = [this] { return m_clock.load(); };
    settings.log = [this](const std::string& line) {
        // Lines may come from the mail sender's thread as well as the test's.
        std::lock_guard lock(m_logMutex);
        m_log.push_back(line);
    };
    // Runs after the defaults so that a test can override them, and again at each reopen.
    if (m_adjust)
        m_adjust(settings);
    auto service = AccountService::open(std::move(settings));
    if (!service) {
        ADD_FAILURE() << service.errorText();
        return;
    }
    m_service = std::move(*service);
}

DirectAnswer DirectAccountService::call(const std::string& operation, const nlohmann::json& body,
                                        const std::string& source)
{
    AccountRequest request;
    request.method = "POST";
    request.path = m_service->prefix() + "/" + operation;
    request.contentType = "application/json";
    request.body = body.dump();
    request.remoteAddress = source;
    AccountReply reply = m_service->handle(request);
    DirectAnswer answer;
    answer.status = reply.status;
    answer.headers = reply.headers;
    // With exceptions turned off, a body that is not JSON gives a discarded value, which is turned
    // into null below.
    answer.json = nlohmann::json::parse(reply.body, nullptr, false);
    if (answer.json.is_discarded())
        answer.json = nullptr;
    return answer;
}

DirectAccountService::Tokens DirectAccountService::signUp(const std::string& email, const std::string& password,
                                                          const std::string& source)
{
    DirectAnswer answer = call("signUp", {{"email", email}, {"password", password}}, source);
    EXPECT_EQ(answer.status, 200) << answer.json.dump();
    if (!answer.json.is_object())
        return {};
    return {answer.json.value("idToken", ""), answer.json.value("refreshToken", "")};
}

std::vector<std::string> DirectAccountService::outboxFiles() const
{
    // The sender's thread writes them.
    EXPECT_TRUE(m_service->waitForQueuedMails(std::chrono::seconds(10))) << "the queued mails were not written";
    auto names = platform::listFolder(platform::joinPath(m_dataFolder, AccountService::outboxFolderName));
    return names ? *names : std::vector<std::string>{};
}

std::vector<std::string> DirectAccountService::logLines() const
{
    std::lock_guard lock(m_logMutex);
    return m_log;
}

} // namespace server::accounts::test
