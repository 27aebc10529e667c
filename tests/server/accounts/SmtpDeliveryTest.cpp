// Mail through a real SMTP server on loopback (aiosmtpd): delivered once,
// well formed, with a link that works; retried after a 4xx answer, a
// server that was down, and a restart; given up after a 5xx; AUTH with the
// password file, over TLS only; and the settings refused before anything is sent.
// Two instances on one PostgreSQL database: each mail arrives once.

#include "platform/files/Files.h"
#include "server/accounts/SqliteMailQueue.h"
#include "tests/server/accounts/DirectAccountService.h"
#include "tests/server/accounts/SmtpTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

namespace server::accounts::test {
namespace {

using namespace std::chrono_literals;
using Mode = SmtpTestServer::Mode;

constexpr const char* password = "correct horse";
constexpr const char* address = "pitmaster@example.org";

void sendThroughSmtp(AccountService::Settings& settings, const std::string& url)
{
    settings.delivery.transport = MailDeliverySettings::Transport::smtp;
    settings.delivery.smtp.url = url;
    settings.delivery.smtp.timeout = 5s;
    settings.delivery.firstRetry = 200ms;
    settings.delivery.longestRetry = 400ms;
    settings.delivery.poll = 200ms;
    settings.delivery.lease = 30s;
}

bool logHas(const DirectAccountService& service, const std::string& part)
{
    for (const std::string& line : service.logLines())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

bool waitForLog(const DirectAccountService& service, const std::string& part)
{
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!logHas(service, part)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::int64_t queued(DirectAccountService& service)
{
    auto queue = SqliteMailQueue::open(service.service().databasePath());
    if (!queue)
        return -1;
    auto size = (*queue)->size();
    return size ? *size : -1;
}

void askForReset(DirectAccountService& service)
{
    service.signUp(address, password);
    ASSERT_EQ(service.call("sendPasswordReset", {{"email", address}}).status, 200);
}

std::string headerOf(const std::string& message, const std::string& name)
{
    std::smatch match;
    if (std::regex_search(message, match, std::regex("(^|\r\n)" + name + ": ([^\r\n]*)\r\n")))
        return match[2];
    return {};
}

class SmtpDelivery : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.started()) << "aiosmtpd did not start (scripts/setup installs it)"; }

    SmtpTestServer server{SmtpTestServer::freePort()};
};

TEST_F(SmtpDelivery, AResetMailArrivesOnceWellFormedWithALinkThatWorks)
{
    DirectAccountService service([&](AccountService::Settings& s) { sendThroughSmtp(s, server.url()); });
    askForReset(service);
    auto messages = server.waitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(service.service().waitForQueuedMails(5s));
    EXPECT_EQ(queued(service), 0) << "a sent mail leaves the queue";
    std::this_thread::sleep_for(600ms); // longer than any retry delay
    EXPECT_EQ(server.received().size(), 1u) << "sent once only";

    const std::string& message = messages[0].message;
    EXPECT_EQ(messages[0].envelope["from"], "no-reply@brazzly.invalid");
    EXPECT_EQ(messages[0].envelope["to"], nlohmann::json::array({address}));
    EXPECT_EQ(headerOf(message, "From"), "Brazzly <no-reply@brazzly.invalid>");
    EXPECT_EQ(headerOf(message, "To"), address);
    EXPECT_EQ(headerOf(message, "Subject"), "Reset your Brazzly password");
    EXPECT_EQ(headerOf(message, "Date"), "Tue, 14 Nov 2023 22:13:20 +0000");
    EXPECT_TRUE(std::regex_match(headerOf(message, "Message-ID"), std::regex("<[0-9a-f-]+@brazzly\\.invalid>")))
        << headerOf(message, "Message-ID");
    EXPECT_EQ(headerOf(message, "MIME-Version"), "1.0");
    EXPECT_EQ(headerOf(message, "Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(std::regex_replace(message, std::regex("\r\n"), "").find('\n'), std::string::npos)
        << "every line ends in CRLF";
    EXPECT_NE(message.find("\r\n\r\n"), std::string::npos) << "a blank line before the body";

    std::smatch link;
    ASSERT_TRUE(std::regex_search(message, link, std::regex("\r\n(http://127\\.0\\.0\\.1:8080/auth/reset\\?code=([A-Za-z0-9_-]{43}))\r\n")))
        << message;
    AccountRequest follow;
    follow.method = "GET";
    follow.path = "/auth/reset";
    follow.query = {{"code", link[2].str()}};
    AccountReply form = service.service().handle(follow);
    EXPECT_EQ(form.status, 200) << "the mailed link opens the reset form";
    EXPECT_NE(form.body.find("<form"), std::string::npos);

    EXPECT_TRUE(service.outboxFiles().empty()) << "nothing in the outbox folder when mail goes by SMTP";
    for (const std::string& line : service.logLines()) {
        EXPECT_EQ(line.find(address), std::string::npos) << line;
        EXPECT_EQ(line.find(link[2].str()), std::string::npos) << line;
    }
}

TEST_F(SmtpDelivery, TwoInstancesOnOneDatabaseSendEachQueuedMailOnce)
{
    auto database = AccountDatabase::make(Backend::postgres);
    auto smtp = [&](AccountService::Settings& s) { sendThroughSmtp(s, server.url()); };
    DirectAccountService a(database, smtp), b(database, smtp);
    a.signUp(address, password);
    for (int n = 1; n <= 4; ++n)
        ASSERT_EQ((n % 2 ? a : b).call("sendPasswordReset", {{"email", address}}, "192.0.2." + std::to_string(n)).status,
                  200);
    auto messages = server.waitForMessages(4);
    ASSERT_EQ(messages.size(), 4u);
    std::this_thread::sleep_for(600ms); // longer than any retry delay and the senders' polls
    EXPECT_EQ(server.received().size(), 4u) << "a mail sent twice";
    std::set<std::string> ids;
    for (const auto& message : server.received())
        ids.insert(headerOf(message.message, "Message-ID"));
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(a.service().mailQueueLength(), std::optional<std::int64_t>(0));
}

TEST(SmtpAnswers, A4xxIsRetriedAndA5xxIsGivenUpAndLogged)
{
    struct Case {
        Mode mode;
        std::size_t delivered;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {Mode::failOnce, 1, {"not sent (attempt 1): SMTP 451", "-reset.eml sent"}},
        {Mode::refuse, 0, {"-reset.eml given up after 1 attempt(s): SMTP 550"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged.front());
        SmtpTestServer::Options options;
        options.mode = c.mode;
        SmtpTestServer server(SmtpTestServer::freePort(), options);
        ASSERT_TRUE(server.started());
        DirectAccountService service([&](AccountService::Settings& s) { sendThroughSmtp(s, server.url()); });
        askForReset(service);
        for (const std::string& part : c.logged)
            EXPECT_TRUE(waitForLog(service, part)) << part;
        EXPECT_EQ(server.waitForMessages(c.delivered).size(), c.delivered);
        EXPECT_EQ(queued(service), 0);
        std::this_thread::sleep_for(600ms);
        EXPECT_EQ(server.received().size(), c.delivered) << "no further tries";
    }
}

TEST(SmtpOutage, AMailQueuedWhileTheServerIsDownArrivesOnceItIsUpAfterARestartToo)
{
    const int port = SmtpTestServer::freePort();
    DirectAccountService service([&](AccountService::Settings& s) {
        sendThroughSmtp(s, "smtp://127.0.0.1:" + std::to_string(port));
    });
    askForReset(service);
    ASSERT_TRUE(waitForLog(service, "not sent (attempt 1)"));
    // Killed while the mail waits: it is in the database, not in memory.
    service.reopen();
    EXPECT_EQ(queued(service), 1);

    SmtpTestServer server(port);
    ASSERT_TRUE(server.started());
    auto messages = server.waitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(headerOf(messages[0].message, "To"), address);
    EXPECT_TRUE(waitForLog(service, "-reset.eml sent"));
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(server.received().size(), 1u);
}

TEST(SmtpLogin, AuthUsesTheUserAndThePasswordFileOverTlsOnlyAndNoLineNamesThePassword)
{
    using Tls = SmtpTestServer::Tls;
    struct Case {
        const char* file;
        Tls tls;
        std::size_t delivered;
    };
    // A server offering no STARTTLS (or one whose offer was stripped on the
    // way) is never sent the login.
    for (const Case& c : {Case{"s3cret pass\n", Tls::starttls, 1}, Case{"wrong pass\n", Tls::starttls, 0},
                          Case{"s3cret pass\n", Tls::none, 0}}) {
        SCOPED_TRACE(c.file + std::string(c.tls == Tls::none ? " in the clear" : " over STARTTLS"));
        SmtpTestServer::Options options;
        options.user = "brazzly";
        options.password = "s3cret pass";
        options.tls = c.tls;
        SmtpTestServer server(SmtpTestServer::freePort(), options);
        ASSERT_TRUE(server.started());
        std::string secretFile;
        DirectAccountService service([&](AccountService::Settings& s) {
            sendThroughSmtp(s, server.url());
            secretFile = s.dataFolder + "/smtp-password";
            ASSERT_TRUE(platform::writeFileAtomically(secretFile, c.file, platform::Access::OwnerOnly).ok());
            s.delivery.smtp.user = "brazzly";
            s.delivery.smtp.passwordFile = secretFile;
            if (c.tls != Tls::none)
                s.delivery.smtp.caFile = server.caFile();
        });
        askForReset(service);
        if (c.delivered) {
            EXPECT_EQ(server.waitForMessages(1).size(), 1u);
            EXPECT_TRUE(waitForLog(service, "-reset.eml sent"));
        } else {
            EXPECT_TRUE(waitForLog(service, "not sent (attempt 2)")) << "a refused login is retried; log:\n"
                                                                     << ::testing::PrintToString(service.logLines());
            EXPECT_TRUE(server.received().empty());
        }
        EXPECT_EQ(server.logins().find("tls=False"), std::string::npos) << server.logins();
        for (const std::string& line : service.logLines()) {
            EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
            EXPECT_EQ(line.find("wrong pass"), std::string::npos) << line;
        }
    }
}

TEST(SmtpTls, StartTlsOrTlsFromTheStartWithTheCertificateCheckedAndNoFallbackToClear)
{
    using Tls = SmtpTestServer::Tls;
    struct Case {
        const char* name;
        Tls tls;
        bool trusted;
    };
    const Case cases[] = {
        {"STARTTLS, which the server requires before MAIL", Tls::starttls, true},
        {"smtps://", Tls::implicit, true},
        {"STARTTLS with a certificate nobody vouches for", Tls::starttls, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpTestServer::Options options;
        options.tls = c.tls;
        SmtpTestServer server(SmtpTestServer::freePort(), options);
        ASSERT_TRUE(server.started());
        DirectAccountService service([&](AccountService::Settings& s) {
            sendThroughSmtp(s, server.url());
            if (c.trusted)
                s.delivery.smtp.caFile = server.caFile();
        });
        askForReset(service);
        if (c.trusted) {
            EXPECT_EQ(server.waitForMessages(1).size(), 1u);
            EXPECT_TRUE(waitForLog(service, "-reset.eml sent"));
        } else {
            EXPECT_TRUE(waitForLog(service, "not sent (attempt 2)")) << "retried, not given up";
            EXPECT_TRUE(server.received().empty()) << "nothing went in the clear";
        }
    }
}

TEST(SmtpSettings, AreRefusedAtOpenWhenUnsafeOrIncomplete)
{
    struct Case {
        const char* name;
        std::string url;
        std::string user;
        std::string passwordFile;
        std::chrono::milliseconds lease;
    };
    const std::string missing = "/nonexistent/smtp-password";
    const Case cases[] = {
        {"a password in the address", "smtp://me:secret@127.0.0.1:25", "", "", 300s},
        {"not SMTP", "http://127.0.0.1:25", "", "", 300s},
        {"no host", "smtp://", "", "", 300s},
        {"a user without a password file", "smtp://127.0.0.1:25", "me", "", 300s},
        {"a password file that cannot be read", "smtp://127.0.0.1:25", "me", missing, 300s},
        {"a lease shorter than a conversation", "smtp://127.0.0.1:25", "", "", 1s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = (std::filesystem::temp_directory_path() / "brazzly-smtpopen-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        AccountService::Settings settings;
        settings.dataFolder = folder;
        settings.publicUrl = "http://127.0.0.1:8080";
        settings.log = [](const std::string&) {};
        sendThroughSmtp(settings, c.url);
        settings.delivery.smtp.user = c.user;
        settings.delivery.smtp.passwordFile = c.passwordFile;
        settings.delivery.lease = c.lease;
        auto opened = AccountService::open(std::move(settings));
        EXPECT_FALSE(opened.ok());
        if (!opened.ok()) {
            EXPECT_EQ(opened.errorText().find("secret"), std::string::npos) << opened.errorText();
        }
        std::filesystem::remove_all(folder);
    }
}

} // namespace
} // namespace server::accounts::test
