#pragma once
// The account service of brazzly-server: e-mail and password accounts with
// sessions, e-mail verification and password reset, answering JSON under
// one path prefix ("/auth" unless set), and the mail outbox those e-mails
// go to. README.md in this folder describes the routes.
//
//     AccountService::Settings settings;
//     settings.dataFolder = options.dataFolder;
//     settings.publicUrl = publicUrl;        // http://127.0.0.1:8080
//     settings.listenHost = options.host;    // loopback, for development mode
//     auto accounts = AccountService::open(std::move(settings));
//     reply = (*accounts)->handle(request);  // AccountHttp converts both
//
// The service keeps its own SQLite file (accounts.sqlite, which also holds
// the limits' counts and the queue of mails to send) and its outbox folder
// (outbox/) in the data folder; given a PostgreSQL pool, it keeps
// accounts, sessions, counts and queue in that database instead, shared by
// every instance, with nothing of them kept in memory between requests.
// Mails are queued before an operation answers and sent by a thread of the
// service's own (MailSender), to the outbox folder or an SMTP server
// (Settings::delivery). Its log lines name user ids and mail
// file names, never an address, a password, a token or a link's code.
//
// handle() is safe to call from many threads at once, which is how the
// server's account worker pool calls it.

#include "platform/base/Result.h"
#include "server/accounts/AccountLifetimes.h"
#include "server/accounts/AccountOperations.h"
#include "server/accounts/AccountReply.h"
#include "server/accounts/AccountRequest.h"
#include "server/accounts/AccountServiceParts.h"
#include "server/accounts/DataFolderCheck.h"
#include "server/accounts/HashingGate.h"
#include "server/accounts/LimitStore.h"
#include "server/accounts/LinkPages.h"
#include "server/accounts/MailDeliverySettings.h"
#include "server/accounts/MailQueue.h"
#include "server/accounts/MailSender.h"
#include "server/accounts/MailTransport.h"
#include "server/accounts/PasswordHasher.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class PostgresPool;
}

namespace server::accounts {

class AccountService {
public:
    using Clock = AccountServiceParts::Clock;
    using LogSink = AccountServiceParts::LogSink;

    struct Settings {
        // Holds accounts.sqlite and outbox/; made (0700) when missing.
        std::string dataFolder;
        // What links in mails start with, e.g. "http://127.0.0.1:8080".
        std::string publicUrl;
        // Path prefix of every route: "/" and then letters, digits, "_",
        // "-" or "/", not ending in "/".
        std::string prefix = "/auth";
        // The address the server listens on (best the one it bound:
        // ListenAddress::resolve).
        std::string listenHost = "127.0.0.1";
        // Development mode serves the outbox page, which shows every
        // mailed link to whoever can reach it: only when asked for, and
        // open() refuses it on an address that is not loopback.
        bool developmentMode = false;
        PasswordCost passwordCost = PasswordCost::interactive;
        HashingGate::Limits hashing;
        SignInLimiter::Limits signIn;
        SignUpLimiter::Limits signUp;
        MailLimiter::Limits mail;
        // /health answers 503 when the data folder's file system has less
        // free than this (or takes no write at all).
        std::uint64_t leastFreeBytes = 16 * 1024 * 1024;
        AccountLifetimes lifetimes;
        // Seconds since the epoch; tests move it by hand. Called from many
        // threads.
        Clock clock = unixSeconds;
        LogSink log = logToStandardError;
        // The From header; its address is the SMTP envelope sender.
        std::string mailSender = "Brazzly <no-reply@brazzly.invalid>";
        MailDeliverySettings delivery;
        // Milliseconds since the epoch, for the mail queue's times.
        MailSender::Clock mailClock = MailSender::unixMilliseconds;
        // The shared database (its `accounts` track migrated); null keeps
        // everything in accounts.sqlite. Must outlive the service.
        platform::PostgresPool* postgres = nullptr;
        // The key queued mails are sealed with, read from this file (64
        // hexadecimal digits); without it, mail-queue.key in the data
        // folder, made at first start. Required with `postgres`: every
        // instance must open the mails the others queued.
        std::optional<std::string> mailKeyFile;
        // What a 503 asks for while the database is away.
        int retryAfterSeconds = 2;
    };

    static platform::Result<std::unique_ptr<AccountService>> open(Settings settings);

    struct Token {
        explicit Token() = default;
    };
    struct Stores {
        std::unique_ptr<AccountStore> accounts;
        std::unique_ptr<LimitStore> limits;
        std::unique_ptr<MailQueue> mailQueue;
    };
    AccountService(Token, Settings settings, Stores stores, std::unique_ptr<MailOutbox> outbox, MailSeal mailSeal,
                   std::unique_ptr<MailTransport> mailTransport);
    ~AccountService();
    AccountService(const AccountService&) = delete;
    AccountService& operator=(const AccountService&) = delete;

    AccountReply handle(const AccountRequest& request);

    bool isDevelopmentMode() const { return m_developmentMode; }
    const std::string& prefix() const { return m_settings.prefix; }
    // accounts.sqlite (on SQLite).
    std::string databasePath() const;
    const std::string& outboxFolder() const { return m_outbox->folder(); }
    // The password-hashing gate, for tests and monitoring.
    HashingGate& hashingGate() { return m_gate; }
    // Waits until every mail queued so far has been tried once (written to
    // the outbox, in the folder transport); false past the timeout.
    bool waitForQueuedMails(std::chrono::milliseconds timeout) { return m_mailSender.waitUntilTried(timeout); }
    // Ends the mail sender's thread; a mail being sent goes again later.
    void stopSendingMail() { m_mailSender.stop(); }
    // Mails queued and not yet sent, for the health checks; none when the
    // queue cannot be read.
    std::optional<std::int64_t> mailQueueLength();

    // Whether every address the host resolves to is loopback.
    static bool isLoopbackHost(std::string_view host);
    static std::int64_t unixSeconds();
    static void logToStandardError(const std::string& line);

    static constexpr const char* databaseFileName = "accounts.sqlite";
    static constexpr const char* outboxFolderName = "outbox";
    // The key the queued mails are sealed with.
    static constexpr const char* mailKeyFileName = "mail-queue.key";

private:
    using JsonOperation = AccountReply (AccountOperations::*)(const RequestFields&, const std::string& source);

    static platform::Result<std::unique_ptr<MailTransport>> openTransport(const Settings& settings,
                                                                          MailOutbox& outbox);
    static platform::Result<Stores> openStores(const Settings& settings);
    static platform::Result<MailSeal> openSeal(const Settings& settings);
    AccountReply route(const AccountRequest& request, std::string_view operation);
    AccountReply runJson(const AccountRequest& request, JsonOperation operation);
    AccountReply health();
    void waitForOutboxMails();
    AccountReply outboxPage();
    AccountReply outboxJson();

    Settings m_settings;
    bool m_developmentMode = false;
    std::unique_ptr<AccountStore> m_store;
    std::unique_ptr<LimitStore> m_limitStore;
    std::unique_ptr<MailOutbox> m_outbox;
    std::unique_ptr<MailQueue> m_mailQueue;
    std::unique_ptr<MailTransport> m_mailTransport;
    // Stops before the queue and the transport go.
    MailSender m_mailSender;
    PasswordHasher m_hasher;
    HashingGate m_gate;
    SignInLimiter m_limiter;
    SignUpLimiter m_signUpLimiter;
    MailLimiter m_mailLimiter;
    AccountServiceParts m_parts;
    AccountOperations m_operations;
    LinkPages m_pages;
    DataFolderCheck m_folderCheck;
    std::map<std::string, JsonOperation, std::less<>> m_jsonRoutes;
};

} // namespace server::accounts
