/*
 * Runs the account service behind a real HTTP server inside the test process and gives tests a
 * small client for it. A request arrives at the HTTP server, is handed to a worker thread, goes
 * through AccountService and is answered from that worker; the client side turns the result into
 * an Answer. The service's clock and log lead back into this object, so a test can move time and
 * read the lines. Worker threads and the test thread share the clock, which is atomic, and the
 * log, which has a mutex. Mails are read from the outbox folder after waiting for the queue to
 * empty.
 */
#include "tests/server/accounts/TestAccountServer.h"

#include "platform/files/Files.h"
#include "server/accounts/AccountHttp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace server::accounts::test {

namespace {

std::string makeTemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-accounts-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        ADD_FAILURE() << "cannot make a temporary folder";
    return pattern;
}

// A transport error fails the test and returns status 0, so the caller can go on without a crash.
// A body that is not JSON becomes null in place of the parser's discarded value.
Answer answerFrom(const httplib::Result& result)
{
    Answer answer;
    if (!result) {
        ADD_FAILURE() << "no answer from the test server: " << httplib::to_string(result.error());
        return answer;
    }
    answer.status = result->status;
    answer.contentType = result->get_header_value("Content-Type");
    answer.body = result->body;
    answer.json = nlohmann::json::parse(answer.body, nullptr, false);
    if (answer.json.is_discarded())
        answer.json = nullptr;
    return answer;
}

// Walks nested errors depth first and keeps only the leaves; a node with an errors list does not
// add its own code. For example, errors [A, {errors: [B, C]}] gives A, B, C.
void collectCodes(const nlohmann::json& error, std::vector<std::string>& codes)
{
    if (error.contains("errors")) {
        for (const auto& inner : error["errors"])
            collectCodes(inner, codes);
        return;
    }
    codes.push_back(error.value("code", ""));
}

} // namespace

std::string Answer::errorCode() const
{
    if (!json.is_object() || !json.contains("error"))
        return {};
    return json["error"].value("code", "");
}

std::vector<std::string> Answer::innerCodes() const
{
    std::vector<std::string> codes;
    if (json.is_object() && json.contains("error"))
        collectCodes(json["error"], codes);
    return codes;
}

Session Session::from(const Answer& answer)
{
    Session session;
    if (!answer.json.is_object() || !answer.json.contains("user")) {
        ADD_FAILURE() << "not a session answer: " << answer.body;
        return session;
    }
    session.userId = answer.json["user"].value("userId", "");
    session.idToken = answer.json.value("idToken", "");
    session.refreshToken = answer.json.value("refreshToken", "");
    return session;
}

TestAccountServer::TestAccountServer() : TestAccountServer(Options{}) {}

TestAccountServer::TestAccountServer(Options options) : m_dataFolder(makeTemporaryFolder())
{
    // The port is bound before the service is opened because publicUrl contains the port number.
    // Serving starts last, once m_service is set, since the handler uses it.
    auto listening = http::HttpServer::listen({});
    if (!listening) {
        ADD_FAILURE() << "cannot bind a loopback port: " << listening.errorText();
        return;
    }
    m_http = std::move(*listening);
    m_port = m_http->port();
    AccountService::Settings settings;
    settings.dataFolder = m_dataFolder;
    settings.publicUrl = baseUrl();
    settings.developmentMode = options.developmentMode;
    settings.passwordCost = PasswordCost::cheapForTestsOnly;
    settings.hashing = options.hashing;
    settings.clock = [this] { return m_clock.load(); };
    settings.log = [this](const std::string& line) { keepLine(line); };
    // The service gets a bare pointer to the pool, which m_pool owns. m_pool is declared before
    // m_service, so it is destroyed after it; keep that order.
    m_database = options.database;
    if (m_database) {
        m_pool = m_database->openPool();
        settings.postgres = m_pool.get();
        settings.mailKeyFile = m_database->mailKeyFile();
    }
    auto service = AccountService::open(std::move(settings));
    if (!service) {
        ADD_FAILURE() << service.errorText();
        return;
    }
    m_service = std::move(*service);
    http::HttpServer::Service served;
    // The handler only queues the work and returns. The exchange is captured by value because the
    // worker answers after the handler's own parameter is gone.
    served.handler = [this](http::HttpExchange exchange) {
        m_workers.post([this, exchange] {
            exchange.answer(AccountHttp::answerOf(m_service->handle(AccountHttp::requestOf(exchange.request()))));
        });
    };
    served.log = [this](const http::HttpRequest& request, std::string_view, int status, double) {
        keepLine(request.method + " " + request.path + " " + std::to_string(status));
    };
    m_http->serve(std::move(served));
}

// The order matters: first no new requests, then the workers stop, and only then the HTTP server
// goes, because a job on a worker still answers through it. The service is destroyed after this
// body, so running jobs can use it. m_http is null when the port could not be bound.
TestAccountServer::~TestAccountServer()
{
    if (m_http)
        m_http->stopAccepting();
    m_workers.stop();
    m_http.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_dataFolder, ignored);
}

std::string TestAccountServer::storedText() const
{
    if (m_database)
        return m_database->storedText();
    std::string bytes;
    // SQLite in write-ahead mode can hold committed rows in the -wal file before they reach the
    // database file, so both are read. A file that cannot be read is skipped.
    for (const std::string& path : {m_service->databasePath(), m_service->databasePath() + "-wal"})
        if (auto text = platform::readFileText(path))
            bytes += *text;
    return bytes;
}

std::string TestAccountServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string TestAccountServer::serviceUrl() const
{
    return baseUrl() + "/auth";
}

void TestAccountServer::keepLine(const std::string& line)
{
    std::lock_guard lock(m_logMutex);
    m_log.push_back(line);
}

std::vector<std::string> TestAccountServer::logLines() const
{
    std::lock_guard lock(m_logMutex);
    return m_log;
}

Answer TestAccountServer::call(const std::string& operation, const nlohmann::json& body)
{
    return post("/auth/" + operation, body.dump(), "application/json");
}

Answer TestAccountServer::post(const std::string& path, const std::string& body, const std::string& contentType)
{
    httplib::Client client("127.0.0.1", m_port);
    return answerFrom(client.Post(path.c_str(), body, contentType.c_str()));
}

Answer TestAccountServer::get(const std::string& pathOrLink)
{
    std::string path = pathOrLink;
    if (path.rfind(baseUrl(), 0) == 0)
        path.erase(0, baseUrl().size());
    httplib::Client client("127.0.0.1", m_port);
    return answerFrom(client.Get(path.c_str()));
}

std::vector<std::string> TestAccountServer::outboxFiles() const
{
    // The sender's thread writes them.
    EXPECT_TRUE(m_service->waitForQueuedMails(std::chrono::seconds(10))) << "the queued mails were not written";
    auto names = platform::listFolder(platform::joinPath(m_dataFolder, AccountService::outboxFolderName));
    if (!names)
        return {};
    return *names;
}

std::string TestAccountServer::readOutboxFile(const std::string& name) const
{
    auto text = platform::readFileText(
        platform::joinPath(platform::joinPath(m_dataFolder, AccountService::outboxFolderName), name));
    return text ? *text : std::string();
}

// Goes through the names from the back, as the newest come last, and stops at the first that ends
// with -<kind>.eml. The link runs from the base URL to the end of its line. If that mail has no
// link the result is empty; older mails are not tried.
std::string TestAccountServer::newestLink(const std::string& kind) const
{
    auto files = outboxFiles();
    for (auto name = files.rbegin(); name != files.rend(); ++name) {
        const std::string ending = "-" + kind + ".eml";
        if (name->size() < ending.size() || name->compare(name->size() - ending.size(), ending.size(), ending) != 0)
            continue;
        std::string text = readOutboxFile(*name);
        std::size_t start = text.find(baseUrl());
        if (start == std::string::npos)
            return {};
        std::size_t end = text.find_first_of("\r\n", start);
        return text.substr(start, end - start);
    }
    return {};
}

} // namespace server::accounts::test
