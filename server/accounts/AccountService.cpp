/*
 * Opens the account service from its settings and answers its requests. open() checks the settings
 * and opens each part that can fail before it builds the object, so a constructed service has its
 * stores, outbox, key and mail transport. The constructor ties them together and starts the mail
 * sender, which the destructor stops. A request passes from handle(), which matches the path
 * prefix and turns exceptions into replies, to route(), which picks the JSON operation, page or
 * listing by path and method. Operations and pages work on the same m_parts.
 */
#include "server/accounts/AccountService.h"

#include "platform/files/Files.h"
#include "platform/postgres/PostgresMigrations.h"
#include "platform/postgres/PostgresPool.h"
#include "server/accounts/AccountAnswers.h"
#include "server/accounts/AccountPages.h"
#include "server/accounts/ListenAddress.h"
#include "server/accounts/FolderMailTransport.h"
#include "server/accounts/SmtpMailTransport.h"
#include "server/accounts/PostgresAccountStore.h"
#include "server/accounts/PostgresLimitStore.h"
#include "server/accounts/PostgresMailQueue.h"
#include "server/accounts/SqliteAccountStore.h"
#include "server/accounts/SqliteLimitStore.h"
#include "server/accounts/SqliteMailQueue.h"
#include "server/accounts/SourceAddress.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <exception>

namespace server::accounts {

namespace {

// A usable prefix starts with a slash and does not end with one, because handle() expects the
// slash after the prefix to begin the operation. So "/accounts" passes, while "/", "accounts" and
// "/accounts/" are refused.
bool isValidPrefix(const std::string& prefix)
{
    // The size test must come first: front() and back() are undefined on an empty string.
    if (prefix.size() < 2 || prefix.front() != '/' || prefix.back() == '/')
        return false;
    for (char c : prefix) {
        // These characters stand for themselves in a URL path, so the prefix can be joined into
        // links without escaping.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '/';
        if (!ok)
            return false;
    }
    return true;
}

// Lets the prefix, which brings its own slash, be appended without doubling it: "host//" becomes
// "host", and with "/a" gives "host/a". A text of slashes alone becomes empty.
std::string withoutTrailingSlash(std::string url)
{
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

// A 405 names the methods the operation does take.
AccountReply wrongMethod(const char* allowed)
{
    AccountReply reply = AccountAnswers::failure(AccountFailure::methodNotAllowed());
    reply.headers.emplace_back("Allow", allowed);
    return reply;
}

} // namespace

// Wall-clock time, cut to whole seconds: 1999 ms after the epoch gives 1. It can step back when
// the system clock is set, so two readings need not be in order.
std::int64_t AccountService::unixSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Callers pass the line without its newline. The flush puts it out at once even where stderr has
// been given a buffer.
void AccountService::logToStandardError(const std::string& line)
{
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool AccountService::isLoopbackHost(std::string_view host)
{
    return ListenAddress::isLoopback(std::string(host));
}

// Steps run from cheap to costly: plain settings checks first, then the folder, then what is
// opened inside it. A failure at any step returns an error, and the parts opened so far are
// released by their owners. The helpers' error texts come without "accounts: ", which is added
// here.
platform::Result<std::unique_ptr<AccountService>> AccountService::open(Settings settings)
{
    // sodium_init() gives 0 the first time, 1 when it has already run and -1 on failure, so a
    // second service in the same process passes this test.
    if (sodium_init() < 0)
        return platform::makeError("accounts: libsodium cannot start");
    if (!isValidPrefix(settings.prefix))
        return platform::makeError("accounts: the path prefix \"" + settings.prefix + "\" is not usable");
    if (settings.dataFolder.empty())
        return platform::makeError("accounts: no data folder given");
    if (settings.publicUrl.empty())
        return platform::makeError("accounts: no public address given for the links in mails");
    if (settings.developmentMode && !isLoopbackHost(settings.listenHost))
        return platform::makeError("accounts: development mode shows every mailed link, so it is only for a server "
                                   "listening on loopback, not on " + settings.listenHost);
    // Must come before the steps below: the key file, the SQLite database and the outbox can all
    // lie in this folder. It is for the owner alone because those hold mail links and account
    // data.
    if (auto made = platform::createFolders(settings.dataFolder, platform::Access::OwnerOnly); !made)
        return platform::makeError("accounts: cannot make the data folder: " + made.errorText());
    // Before anything is opened: a shared queue with a key of one's own
    // would leave every other instance's mails unreadable here.
    auto seal = openSeal(settings);
    if (!seal)
        return platform::makeError("accounts: " + seal.errorText());
    auto stores = openStores(settings);
    if (!stores)
        return platform::makeError("accounts: " + stores.errorText());
    auto outbox = MailOutbox::open(platform::joinPath(settings.dataFolder, outboxFolderName), settings.mailSender);
    if (!outbox)
        return platform::makeError("accounts: cannot make the outbox: " + outbox.errorText());
    // A folder transport is handed the outbox itself. Moving the unique_ptr into the service later
    // does not move the MailOutbox, so a reference to it stays good.
    auto transport = openTransport(settings, **outbox);
    if (!transport)
        return platform::makeError("accounts: " + transport.errorText());
    return std::make_unique<AccountService>(Token{}, std::move(settings), std::move(*stores), std::move(*outbox),
                                            std::move(*seal), std::move(*transport));
}

// A key file that is given wins, whichever database is used. Without one, a shared database is
// refused, and SQLite falls back to a key kept in the data folder beside the queue it seals.
platform::Result<MailSeal> AccountService::openSeal(const Settings& settings)
{
    if (settings.mailKeyFile)
        return MailSeal::readFrom(*settings.mailKeyFile);
    if (settings.postgres)
        return platform::makeError(
            "on a shared database every instance must seal queued mails with the same key, or none could send the "
            "mails another queued: give it with --mail-queue-key-file FILE (64 hexadecimal digits, such as "
            "`openssl rand -hex 32` writes; copy the same file to every instance)");
    return MailSeal::loadOrCreate(platform::joinPath(settings.dataFolder, mailKeyFileName));
}

// Gives all three stores from the same database or an error, never a partial set. Nothing is
// migrated on the PostgreSQL side; the tables must be there already.
platform::Result<AccountService::Stores> AccountService::openStores(const Settings& settings)
{
    Stores stores;
    if (settings.postgres) {
        // Taking a connection now makes an unreachable database fail open() rather than the first
        // request. The lease serves only the version check.
        auto lease = settings.postgres->lease();
        if (!lease)
            return platform::makeError("cannot reach the database: " + lease.errorText());
        auto version = platform::PostgresMigrations::currentVersion(lease->connection(), "accounts");
        if (!version)
            return platform::makeError("cannot read the database's version: " + version.errorText());
        // Version 0 is refused, and any version from 1 up is accepted.
        if (*version < 1)
            return platform::makeError("the database has no account tables (its `accounts` track is not migrated)");
        stores.accounts = std::make_unique<PostgresAccountStore>(*settings.postgres);
        stores.limits = std::make_unique<PostgresLimitStore>(*settings.postgres);
        stores.mailQueue = std::make_unique<PostgresMailQueue>(*settings.postgres);
        return stores;
    }
    const std::string path = platform::joinPath(settings.dataFolder, databaseFileName);
    // The three SQLite stores are opened separately on one file. They wait in locals until the
    // last has opened, so a failure closes the earlier ones on return.
    auto accounts = SqliteAccountStore::open(path);
    if (!accounts)
        return platform::makeError("cannot open the database: " + accounts.errorText());
    auto limits = SqliteLimitStore::open(path);
    if (!limits)
        return platform::makeError("cannot open the limits' counts: " + limits.errorText());
    auto queue = SqliteMailQueue::open(path);
    if (!queue)
        return platform::makeError("cannot open the mail queue: " + queue.errorText());
    stores.accounts = std::move(*accounts);
    stores.limits = std::move(*limits);
    stores.mailQueue = std::move(*queue);
    return stores;
}

// The folder transport returns before the lease check, which concerns only SMTP and its time-out.
platform::Result<std::unique_ptr<MailTransport>> AccountService::openTransport(const Settings& settings,
                                                                               MailOutbox& outbox)
{
    const MailDeliverySettings& delivery = settings.delivery;
    if (delivery.transport == MailDeliverySettings::Transport::folder)
        return std::unique_ptr<MailTransport>(std::make_unique<FolderMailTransport>(outbox));
    // Equal values are refused too: with a time-out of 30 seconds, a lease of 30 fails and one of
    // 31 passes. An attempt that uses its whole time-out must end while its lease still holds.
    if (delivery.lease <= delivery.smtp.timeout)
        return platform::makeError("the mail lease must be longer than the SMTP time-out, or a slow mail could be "
                                   "sent twice");
    auto smtp = SmtpMailTransport::open(delivery.smtp, settings.mailSender);
    if (!smtp)
        return platform::makeError("cannot send mail by SMTP: " + smtp.errorText());
    return std::unique_ptr<MailTransport>(std::move(*smtp));
}

// Members are initialised in the order the class declares them, whatever the order written here,
// and many take references to others or read m_settings. Keep m_settings ahead of what reads it,
// the queue and transport ahead of m_mailSender, and m_parts ahead of m_operations and m_pages.
// The parameter `settings` is moved from at once, so everything after it reads m_settings.
AccountService::AccountService(Token, Settings settings, Stores stores, std::unique_ptr<MailOutbox> outbox,
                               MailSeal mailSeal, std::unique_ptr<MailTransport> mailTransport)
    : m_settings(std::move(settings)),
      m_developmentMode(m_settings.developmentMode),
      m_store(std::move(stores.accounts)),
      m_limitStore(std::move(stores.limits)),
      m_outbox(std::move(outbox)),
      m_mailQueue(std::move(stores.mailQueue)),
      m_mailTransport(std::move(mailTransport)),
      m_mailSender(*m_mailQueue, *m_mailTransport, std::move(mailSeal), m_settings.delivery, m_settings.mailClock, m_settings.log),
      m_hasher(m_settings.passwordCost),
      m_gate(m_settings.hashing),
      m_limiter(*m_limitStore, m_settings.signIn),
      m_signUpLimiter(*m_limitStore, m_settings.signUp),
      m_mailLimiter(*m_limitStore, m_settings.mail),
      m_parts{*m_store,
              m_hasher,
              m_gate,
              m_limiter,
              m_signUpLimiter,
              m_mailLimiter,
              *m_outbox,
              m_settings.lifetimes,
              m_settings.clock,
              m_settings.log,
              m_settings.prefix,
              withoutTrailingSlash(m_settings.publicUrl) + m_settings.prefix,
              m_mailSender,
              m_settings.retryAfterSeconds},
      m_operations(m_parts),
      m_pages(m_parts),
      m_folderCheck(m_settings.dataFolder, m_settings.leastFreeBytes)
{
    // Keys keep their leading slash because route() looks up what follows the prefix. The table is
    // filled once here and only read afterwards, so request threads can share it without a lock.
    m_jsonRoutes = {
        {"/signUp", &AccountOperations::signUp},
        {"/signIn", &AccountOperations::signIn},
        {"/refresh", &AccountOperations::refresh},
        {"/signOut", &AccountOperations::signOut},
        {"/getUser", &AccountOperations::getUser},
        {"/updateProfile", &AccountOperations::updateProfile},
        {"/sendVerification", &AccountOperations::sendVerification},
        {"/reauthenticate", &AccountOperations::reauthenticate},
        {"/deleteAccount", &AccountOperations::deleteAccount},
        {"/sendPasswordReset", &AccountOperations::sendPasswordReset},
    };
    if (m_settings.passwordCost == PasswordCost::cheapForTestsOnly)
        m_settings.log("accounts: WARNING: passwords are hashed at test strength; never run a real server so");
    if (int removed = m_outbox->leftoversRemoved(); removed > 0)
        m_settings.log("accounts: removed " + std::to_string(removed) + " half-written mail(s) from the outbox");
    // The folder, as ever, goes unsaid.
    std::int64_t waiting = 0;
    // A queue that cannot be read counts as 0 here and does not stop the start, since only the log
    // line below depends on the number.
    if (auto queued = m_mailQueue->size(); queued)
        waiting = *queued;
    // The line is left out only for the folder with nothing waiting: SMTP is logged even with 0
    // mails, and the folder is logged with 3.
    if (m_settings.delivery.transport != MailDeliverySettings::Transport::folder || waiting > 0)
        m_settings.log("accounts: mail goes to " + m_mailTransport->describe() + ", " + std::to_string(waiting) +
                       " mail(s) waiting");
    // Comes last, when everything the sender works with has been set up.
    m_mailSender.start();
}

AccountService::~AccountService()
{
    // Runs before any member is destroyed, while the queue, the transport and the log that the
    // sender uses still exist.
    m_mailSender.stop();
}

// Names the SQLite file even when settings.postgres is set, in which case openStores() does not
// open it.
std::string AccountService::databasePath() const
{
    return platform::joinPath(m_settings.dataFolder, databaseFileName);
}

AccountReply AccountService::handle(const AccountRequest& request)
{
    const std::string& prefix = m_settings.prefix;
    // The prefix must be followed by a slash: with "/a", the path "/a/signIn" goes on as
    // "/signIn", while "/a" and "/ab/signIn" are not found. The length test keeps the index within
    // the path.
    if (request.path.size() <= prefix.size() || request.path.compare(0, prefix.size(), prefix) != 0 ||
        request.path[prefix.size()] != '/')
        return AccountAnswers::failure(AccountFailure::notFound());
    try {
        // The operation is a view into request.path, valid because the request outlives this call.
        return route(request, std::string_view(request.path).substr(prefix.size()));
    } catch (const std::exception& error) {
        // The exception's text goes to the log only; the client gets the general internal error.
        m_settings.log(std::string("accounts: request failed: ") + error.what());
        return AccountAnswers::failure(AccountFailure::internalError());
    }
}

// Paths are matched before methods, so an unknown path answers not found for every method, and a
// known path with the wrong method answers 405 with its Allow header.
AccountReply AccountService::route(const AccountRequest& request, std::string_view operation)
{
    // HEAD takes the same way as GET and gets the same reply from here, body included.
    const bool isGet = request.method == "GET" || request.method == "HEAD";
    const bool isPost = request.method == "POST";
    if (auto json = m_jsonRoutes.find(operation); json != m_jsonRoutes.end()) {
        if (!isPost)
            return wrongMethod("POST");
        return runJson(request, json->second);
    }
    if (operation == "/reset") {
        if (isGet)
            return m_pages.resetForm(request);
        if (isPost)
            return m_pages.resetSubmit(request);
        return wrongMethod("GET, HEAD, POST");
    }
    // Outside development mode the outbox paths count as unknown: a POST to "/outbox" then answers
    // not found, where development mode would answer 405.
    const bool getOnly = operation == "/health" || operation == "/verify" ||
                         (m_developmentMode && (operation == "/outbox" || operation == "/outbox.json"));
    if (!getOnly)
        return AccountAnswers::failure(AccountFailure::notFound());
    if (!isGet)
        return wrongMethod("GET, HEAD");
    if (operation == "/health")
        return health();
    if (operation == "/verify")
        return m_pages.verify(request);
    if (operation == "/outbox")
        return outboxPage();
    // Only "/outbox.json" is left: getOnly admits four paths, and the other three have returned.
    return outboxJson();
}

AccountReply AccountService::runJson(const AccountRequest& request, JsonOperation operation)
{
    auto fields = RequestFields::parse(request.contentType, request.body);
    if (auto* failure = std::get_if<AccountFailure>(&fields))
        return AccountAnswers::failure(*failure);
    // The first parentheses are needed, because a call binds tighter than the member pointer
    // operator.
    return (m_operations.*operation)(std::get<RequestFields>(fields), SourceAddress::keyOf(request.remoteAddress));
}

// Answers 200 only when the database lookup worked and the folder check passed, and 503 otherwise,
// with the findings in the body either way. An unreadable mail queue is reported as an absent
// length and leaves the status alone.
AccountReply AccountService::health()
{
    // A lookup that finds nothing still proves the database answers.
    auto probe = m_store->accountById(0);
    if (!probe)
        m_settings.log("accounts: health check: storage error: " + probe.errorText());
    // Writes (sign-ups, sessions, mails) go to the data folder.
    const DataFolderCheck::Findings folder = m_folderCheck.check();
    if (!folder.ok())
        m_settings.log("accounts: health check: writes may fail: " + folder.problem);
    AccountReply reply =
        AccountReply::json(probe && folder.ok() ? 200 : 503, folder.json(probe.ok(), mailQueueLength()));
    // Retry-After is sent only when the store calls its failure unavailability. A 503 caused by
    // the data folder alone goes without it.
    if (!probe && probe.error().unavailable)
        reply.headers.emplace_back("Retry-After", std::to_string(m_settings.retryAfterSeconds));
    return reply;
}

// Nothing means the length is unknown, which callers must keep apart from 0, an empty queue.
std::optional<std::int64_t> AccountService::mailQueueLength()
{
    auto queued = m_mailQueue->size();
    if (!queued) {
        m_settings.log("accounts: health check: the mail queue cannot be read: " + queued.errorText());
        return std::nullopt;
    }
    return *queued;
}

void AccountService::waitForOutboxMails()
{
    // Mails are written by the sender's thread: the listing shows the ones
    // queued before it. Mail that goes by SMTP never shows there.
    if (m_settings.delivery.transport == MailDeliverySettings::Transport::folder)
        m_mailSender.waitUntilTried(m_settings.delivery.listingWait);
}

AccountReply AccountService::outboxPage()
{
    waitForOutboxMails();
    auto mails = m_outbox->list();
    if (!mails)
        return AccountReply::html(500, AccountPages::failure("The outbox cannot be read."));
    return AccountReply::html(200, AccountPages::outbox(*mails));
}

AccountReply AccountService::outboxJson()
{
    waitForOutboxMails();
    auto mails = m_outbox->list();
    if (!mails)
        return AccountAnswers::failure(AccountFailure::internalError());
    // Made an array explicitly, so that an empty outbox is written as an empty list and not as
    // null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const OutboxMail& mail : *mails) {
        // Each inner pair starts with a string, which makes the library build an object rather
        // than nested arrays. The ordered type keeps the fields in the order written here.
        list.push_back({{"file", mail.fileName},
                        {"to", mail.to},
                        {"subject", mail.subject},
                        {"date", mail.date},
                        {"links", mail.links}});
    }
    nlohmann::ordered_json answer{{"mails", std::move(list)}};
    // With the default handler, dump() throws on invalid UTF-8, so one badly encoded mail would
    // fail the whole listing. Here such bytes become the replacement character. The -1 asks for
    // compact output without line breaks.
    return AccountReply::json(200, answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

} // namespace server::accounts
