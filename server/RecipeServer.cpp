/*
 * Builds the server one part at a time and takes it down again in a fixed order. start() resolves
 * the address, reads the keys, opens the storage, binds the port, mounts the API, push, account
 * and console services, and only then lets requests in; each step uses members that earlier steps
 * filled. Storage is either a PostgreSQL pool or a SQLite pool, and later steps tell which by
 * whether m_postgres is set. Requests are divided by path between the console, the account service
 * and the router. A watcher, woken by a listener when the database is shared, makes the
 * catalogue's answers again after a change. stop() relies on null checks, so it also works for a
 * server that was only partly built.
 */
#include "server/RecipeServer.h"

#include "platform/files/Files.h"
#include "platform/postgres/PostgresMigrations.h"
#include "platform/postgres/PostgresPool.h"
#include "platform/sqlite/SqliteTransaction.h"
#include "server/CatalogueLoader.h"
#include "server/FormFields.h"
#include "server/PostgresCatalogueSchema.h"
#include "server/PostgresCatalogueStore.h"
#include "server/ServerSchema.h"
#include "server/StorageFailure.h"
#include "server/SqliteCatalogueStore.h"
#include "server/accounts/AccountHttp.h"
#include "server/accounts/AccountService.h"
#include "server/accounts/DataFolderCheck.h"
#include "server/accounts/ListenAddress.h"
#include "server/api/CatalogueListener.h"
#include "server/accounts/PostgresAccountSchema.h"
#include "server/api/CatalogueWatcher.h"
#include "server/api/PostgresUserStore.h"
#include "server/api/SqliteUserStore.h"
#include "server/console/CatalogueSection.h"
#include "server/console/ConsoleAnswers.h"
#include "server/console/ConsoleService.h"
#include "server/console/ConsoleSchema.h"
#include "server/console/EditorRoles.h"
#include "server/console/InsightSection.h"
#include "server/console/NotificationSection.h"
#include "server/console/PostgresCatalogueEdits.h"
#include "server/console/PictureSection.h"
#include "server/console/PostgresConsoleStore.h"
#include "server/console/PostgresNotificationHistory.h"
#include "server/console/RecipeSection.h"
#include "server/console/SqliteCatalogueEdits.h"
#include "server/console/SqliteConsoleStore.h"
#include "server/console/SqliteNotificationHistory.h"
#include "server/http/HttpServer.h"
#include "server/http/WorkerPool.h"
#include "server/media/PictureMaker.h"
#include "server/push/PostgresPushStore.h"
#include "server/push/PushService.h"
#include "server/push/SqlitePushStore.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <malloc.h>
#include <cstdio>

namespace server {

namespace {

// Puts the failed step in front of the cause, as in "cannot open the database: disk full". Only
// the message text is passed on, so a caller that needs another field of the error, such as
// `unavailable`, must read it before wrapping.
platform::Error failure(const std::string& what, const platform::Error& error)
{
    return platform::makeError(what + ": " + error.message);
}

// Fills a new SQLite database. openSqlite() calls it only while the ready mark is absent, and
// everything it writes, the mark included, belongs to one transaction.
platform::Status loadCatalogue(platform::RecordStore& store, const std::string& catalogueFolder)
{
    // The files are read before the transaction begins, so a broken catalogue folder leaves the
    // database untouched and the write lock is not held while they are parsed.
    auto catalogue = CatalogueLoader::load(catalogueFolder);
    if (!catalogue)
        return catalogue.error();
    auto transaction = platform::SqliteTransaction::beginImmediate(store.database());
    if (!transaction)
        return transaction.error();
    if (auto status = ServerSchema::create(store); !status)
        return status;
    if (auto status = SqliteCatalogueStore::import(store, *catalogue); !status)
        return status;
    // The mark goes in with the rows. If it were committed separately, a stop between the two
    // commits could leave rows without a mark, or a mark without rows.
    if (auto status = ServerSchema::markReady(store); !status)
        return status;
    return transaction->commit();
}

// The account service reads JSON (and its pages' forms): the log shows a
// JSON object's names only, never the whole text, which holds a password.
std::string accountFieldsForLog(const std::string& body)
{
    // The third argument turns exceptions off: text that is not JSON comes back as a discarded
    // value instead of throwing, and is then tried as a form further down.
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_object()) {
        // Only the keys are collected: a body with the members "email" and "password" gives those
        // two words and neither value.
        std::vector<std::string> names;
        for (const auto& [name, value] : json.items())
            names.push_back(name);
        return RequestLog::namesOf(names);
    }
    // Valid JSON that is no object, such as a bare number or an array, gets a fixed text, because
    // it has no names to show and its content must stay out of the log.
    if (!json.is_discarded())
        return "(JSON that is not an object)";
    auto form = FormFields::parse(body);
    return form ? RequestLog::fieldsOf(*form) : std::string(RequestLog::unreadableForm);
}

// The host of an http(s) URL, for the names the server answers for.
std::string hostOf(const std::string& url)
{
    // With the scheme https the separator is found at 5, so the name starts at 8; without a
    // separator it starts at 0. The result runs up to the next slash or to the end of the text,
    // and a port, if there is one, stays part of it.
    std::size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    std::size_t end = url.find('/', start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Returns the API key first and the push sender key second; start() hands them on in that order.
// The data folder must exist by now, since a key without a file of its own is loaded from there or
// created there.
platform::Result<std::pair<ApiKey, ApiKey>> keysOf(const ServerOptions& options)
{
    auto key = options.apiKeyFile ? ApiKey::readFrom(*options.apiKeyFile) : ApiKey::loadOrCreate(options.dataFolder);
    if (!key)
        return key.error();
    auto sender = options.senderKeyFile ? ApiKey::readFrom(*options.senderKeyFile)
                                        : ApiKey::loadOrCreate(options.dataFolder, ApiKey::senderFileName);
    if (!sender)
        return failure("cannot read the push sender key", sender.error());
    // Every copy of the app holds the API key; the same key would let any
    // of them write on every phone.
    if (sender->matches(key->secretText()))
        return platform::makeError("the push sender key must not be the API key");
    return std::make_pair(std::move(*key), std::move(*sender));
}

// Every part's tables on PostgreSQL, each part numbering its own steps.
std::vector<platform::PostgresSchemaTrack> postgresTracks()
{
    // The list does not depend on the options: the console's tables are migrated even when no
    // console folder is set. openConsoleStore() counts on this, as it prepares no tables on
    // PostgreSQL.
    return {
        PostgresCatalogueSchema::track(),
        accounts::PostgresAccountSchema::track(),
        console::ConsoleSchema::track(),
        {"push", push::PostgresPushStore::migrations()},
    };
}

// The same for every instance of the service: whoever holds it migrates.
constexpr std::int64_t migrationLockKey = 0x6272617a7a6c79;

} // namespace

// Each step returns its error at once, and the half-built server is then destroyed, which runs
// stop(). The order matters: listen() sets the port and the public URL that the mount steps read,
// mountAccounts() opens the accounts that the console needs, and serve() comes last so that no
// request meets a null member.
platform::Result<std::unique_ptr<RecipeServer>> RecipeServer::start(Settings settings)
{
    // Resolved once, checked, and then bound as resolved: development mode
    // is refused before anything listens, on the address itself.
    auto address = accounts::ListenAddress::resolve(settings.options.host);
    if (!address)
        return failure("cannot listen on " + settings.options.host, address.error());
    if (settings.options.development && !accounts::ListenAddress::isLoopback(*address))
        return platform::makeError("--development shows every mailed link, so it is only for loopback, not for " +
                                   settings.options.host + " (" + *address + ")");
    const ServerOptions& options = settings.options;
    // A client that hangs up mid-answer must never end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The folder has to be there before keysOf(), which may create key files in it, and before the
    // storage is opened.
    if (auto made = platform::createFolders(options.dataFolder, platform::Access::OwnerOnly); !made)
        return failure("cannot make the data folder", made.error());
    auto keys = keysOf(options);
    if (!keys)
        return keys.error();
    auto server = std::make_unique<RecipeServer>(Token{});
    server->m_address = std::move(*address);
    if (auto prepared = server->prepareStorage(settings); !prepared)
        return prepared.error();
    if (auto listening = server->listen(settings); !listening)
        return listening.error();
    if (auto mounted = server->mountServices(settings, std::move(keys->first), std::move(keys->second)); !mounted)
        return mounted.error();
    if (auto mounted = server->mountAccounts(settings); !mounted)
        return mounted.error();
    if (auto mounted = server->mountConsole(settings); !mounted)
        return mounted.error();
    server->serve(settings);
    return server;
}

// Grants or revokes the editor role without listening on a port. It opens the same storage and
// account service as start(), so on an empty database it also loads the catalogue, and it makes
// missing pictures.
platform::Result<std::string> RecipeServer::changeEditorRole(Settings settings)
{
    const ServerOptions& options = settings.options;
    auto address = accounts::ListenAddress::resolve(options.host);
    if (!address)
        return failure("cannot resolve " + options.host, address.error());
    if (auto made = platform::createFolders(options.dataFolder, platform::Access::OwnerOnly); !made)
        return failure("cannot make the data folder", made.error());
    auto server = std::make_unique<RecipeServer>(Token{});
    server->m_address = std::move(*address);
    // No port is bound here, so the URL is built from the configured port. It must be set before
    // mountAccounts(), which copies it into the account settings.
    server->m_publicUrl = options.publicUrlFor(options.port);
    if (auto prepared = server->prepareStorage(settings); !prepared)
        return prepared.error();
    if (auto mounted = server->mountAccounts(settings); !mounted)
        return mounted.error();
    if (auto opened = server->openConsoleStore(); !opened)
        return opened.error();
    // A grant is chosen whenever grantEditor is set, even if revokeEditor is set too; one call
    // makes one change.
    auto changed = options.grantEditor
                       ? console::EditorRoles::grant(*server->m_consoleStore, *server->m_accounts,
                                                     *options.grantEditor, accounts::AccountService::unixSeconds())
                       : console::EditorRoles::revoke(*server->m_consoleStore, *server->m_accounts,
                                                      options.revokeEditor.value_or(""));
    // Of the parts stop() looks after, only the account service exists here, so this ends its mail
    // sending. The destructor's second call then returns at once.
    server->stop();
    return changed;
}

// Fills m_consoleStore and m_catalogueEdits for whichever database prepareStorage() opened, which
// must have run first. Both start(), through mountConsole(), and changeEditorRole() use it.
platform::Status RecipeServer::openConsoleStore()
{
    if (m_postgres) {
        // The console track was migrated with the others at start.
        m_consoleStore = std::make_unique<console::PostgresConsoleStore>(*m_postgres);
        m_catalogueEdits = std::make_unique<console::PostgresCatalogueEdits>(*m_postgres);
        return {};
    }
    // Kept in a local variable until its tables are prepared, so m_consoleStore is not set to a
    // store that failed to prepare.
    auto store = std::make_unique<console::SqliteConsoleStore>(*m_pool);
    if (auto prepared = store->prepare(); !prepared)
        return failure("cannot prepare the console's tables", prepared.error());
    m_consoleStore = std::move(store);
    m_catalogueEdits = std::make_unique<console::SqliteCatalogueEdits>(*m_pool);
    return {};
}

// Builds the console from parts the earlier steps left behind: the accounts, the media library,
// the catalogue, the users and the push service. All of them are dereferenced here, so this has to
// stay the last mount step.
platform::Status RecipeServer::mountConsole(const Settings& settings)
{
    const ServerOptions& options = settings.options;
    // Without a folder of pages there is no console. This is a success: m_console stays null, and
    // serveRequest() then skips its console branch.
    if (!options.consoleWebFolder)
        return {};
    if (auto opened = openConsoleStore(); !opened)
        return opened;
    auto files = console::ConsoleWebFiles::load(*options.consoleWebFolder);
    if (!files)
        return failure("cannot read the console's pages", files.error());
    console::ConsoleService::Settings consoleSettings;
    // The cast drops fractions of a second, and max() keeps the result at 1 or more: 30 minutes
    // give 1800, while 500 milliseconds would be cut to 0 and become 1.
    consoleSettings.sessions.idleSeconds =
        std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(options.consoleIdle).count());
    // Compares the first eight characters of the public URL with the https scheme. Browsers
    // generally do not send a Secure cookie back over plain http, so setting it there would break
    // sign-in.
    consoleSettings.sessions.secureCookie = m_publicUrl.compare(0, 8, "https://") == 0;
    consoleSettings.sessions.clock = settings.consoleClock;
    // Set on the class and not on an object, so the value is not tied to this one server.
    console::ConsoleAnswers::setRetryAfter(options.retryAfterSeconds);
    m_console = std::make_unique<console::ConsoleService>(std::move(consoleSettings), std::move(*files),
                                                          *m_consoleStore, *m_accounts);
    // A change answers once the kept answers follow it.
    m_recipeSection = std::make_unique<console::RecipeSection>(*m_console, *m_catalogueEdits,
                                                               [this] { checkCatalogue(); });
    m_recipeSection->mount();
    m_catalogueSection = std::make_unique<console::CatalogueSection>(*m_console, *m_catalogueEdits,
                                                                     [this] { checkCatalogue(); });
    m_catalogueSection->mount();
    // The byte limit is the same option that listen() gives the HTTP server for the upload path.
    // Change the two together, or one of them will refuse pictures the other would take.
    console::PictureUpload::Limits pictureLimits;
    pictureLimits.largestBytes = options.largestPictureBytes;
    pictureLimits.largestPixels = options.largestPicturePixels;
    m_pictureSection = std::make_unique<console::PictureSection>(
        *m_console, *m_catalogueEdits, *m_media, console::PictureUpload(pictureLimits), [this] { checkCatalogue(); });
    m_pictureSection->mount();
    if (m_postgres) {
        m_notificationHistory = std::make_unique<console::PostgresNotificationHistory>(*m_postgres);
    } else {
        // As with the console store, the history is prepared first and only then moved into the
        // member.
        auto history = std::make_unique<console::SqliteNotificationHistory>(*m_pool);
        if (auto prepared = history->prepare(); !prepared)
            return failure("cannot prepare the notification history", prepared.error());
        m_notificationHistory = std::move(history);
    }
    m_notificationSection = std::make_unique<console::NotificationSection>(
        *m_console, console::NotificationSection::Parts{
                        *m_catalogue,
                        *m_push,
                        *m_notificationHistory,
                        {options.notificationTitleCharacters, options.notificationTextCharacters}});
    m_notificationSection->mount();
    m_insightSection =
        std::make_unique<console::InsightSection>(*m_console, console::InsightSection::Parts{
                                                              *m_users,
                                                              *m_push,
                                                              {options.insightDefaultDays, options.insightLongestDays}});
    m_insightSection->mount();
    return {};
}

// Opens the shared database in three steps: migrate the tables, load the catalogue if that was not
// done before, then build the stores. Needs options.database to be set, which prepareStorage()
// checks.
platform::Status RecipeServer::openPostgres(const ServerOptions& options)
{
    m_postgres = std::make_unique<platform::PostgresPool>(
        platform::PostgresPool::Options{.url = *options.database,
                                        .size = options.databaseConnections,
                                        .connectTimeout = options.databaseConnectTimeout});
    // One connection serves the migrations, the check and the load. The stores below are given the
    // pool, not this lease, which goes back when the function ends.
    auto lease = m_postgres->lease();
    if (!lease)
        return failure("cannot reach the database", lease.error());
    const std::vector<platform::PostgresSchemaTrack> tracks = postgresTracks();
    if (auto migrated = platform::PostgresMigrations::apply(lease->connection(), tracks, migrationLockKey); !migrated)
        return failure("cannot prepare the database", migrated.error());
    auto loaded = PostgresCatalogueStore::isLoaded(lease->connection());
    if (!loaded)
        return failure("cannot read the database", loaded.error());
    // This check saves reading the catalogue folder on later starts. It is not what keeps two
    // instances from both loading: both may get this far.
    if (!*loaded) {
        auto catalogue = CatalogueLoader::load(options.catalogueFolder);
        if (!catalogue)
            return failure("cannot load the catalogue", catalogue.error());
        // Uses the same lock key as the migrations, whose call has returned by now. Its answer may
        // be false because another instance loaded the catalogue first; that is no failure, so
        // only the error is looked at.
        auto imported = PostgresCatalogueStore::loadOnce(lease->connection(), *catalogue, migrationLockKey);
        if (!imported)
            return failure("cannot load the catalogue", imported.error());
    }
    m_catalogue = std::make_unique<PostgresCatalogueStore>(*m_postgres, options.catalogueLogKeep);
    m_users = std::make_unique<PostgresUserStore>(*m_postgres, options.usageCountShards);
    return {};
}

// Opens the SQLite file in the data folder, loads the catalogue on a first start and builds the
// stores. The inner block gives the lease back before the stores are made on the same pool.
platform::Status RecipeServer::openSqlite(const ServerOptions& options)
{
    m_pool = std::make_unique<ConnectionPool>(platform::joinPath(options.dataFolder, databaseFileName));
    {
        auto lease = m_pool->lease();
        if (!lease)
            return failure("cannot open the database", lease.error());
        if (auto status = ServerSchema::prepareFile(lease->store()); !status)
            return failure("cannot prepare the database", status.error());
        auto ready = ServerSchema::isReady(lease->store());
        if (!ready)
            return failure("cannot read the database", ready.error());
        if (!*ready) {
            if (auto loaded = loadCatalogue(lease->store(), options.catalogueFolder); !loaded)
                return failure("cannot load the catalogue", loaded.error());
        }
        // This step and the next run at every start, not just the first, so a database loaded
        // earlier gets them too. On a first start they come after the import.
        if (auto watched = ServerSchema::watchCatalogue(lease->store()); !watched)
            return failure("cannot prepare the database", watched.error());
        if (auto counted = ServerSchema::countUsageByDay(lease->store()); !counted)
            return failure("cannot prepare the database", counted.error());
    }
    m_catalogue = std::make_unique<SqliteCatalogueStore>(*m_pool);
    m_users = std::make_unique<SqliteUserStore>(*m_pool);
    return {};
}

// Opens one of the two databases and leaves either m_postgres or m_pool set, then prepares the
// pictures. The picture list comes from m_catalogue, so the database has to be open first.
platform::Status RecipeServer::prepareStorage(const Settings& settings)
{
    const ServerOptions& options = settings.options;
    // Kept as a member because health() needs it long after the settings are gone.
    m_retryAfterSeconds = options.retryAfterSeconds;
    // With a shared database the SQLite file is not opened at all.
    if (auto opened = options.database ? openPostgres(options) : openSqlite(options); !opened)
        return opened;

    m_media = std::make_unique<MediaLibrary>(options.mediaFolder.value_or(platform::joinPath(options.dataFolder, "media")),
                                             MediaLibrary::Caching{options.pictureMaxAgeSeconds, options.pictureCacheBytes});
    auto pictures = m_catalogue->pictures();
    if (!pictures)
        return failure("cannot read the picture list", pictures.error());
    // A kill while pictures were written leaves their temporary files.
    if (auto removed = PictureMaker::removeLeftovers(*m_media); !removed)
        return failure("cannot tidy the pictures", removed.error());
    // Runs after the tidying, so the leftovers are gone before new pictures are written. A failure
    // here ends the start, whereas checkCatalogue() ignores the same failure while the server
    // runs.
    if (auto made = PictureMaker::makeMissing(*m_media, *pictures); !made)
        return failure("cannot make the pictures", made.error());
    m_log = std::make_unique<RequestLog>(settings.log);
    return {};
}

// Binds the port but attaches no handler; serve() does that once everything is mounted.
platform::Status RecipeServer::listen(const Settings& settings)
{
    const ServerOptions& options = settings.options;
    // The variable has the name of the namespace, yet `http::` below still works, because a name
    // in front of `::` is looked up among namespaces and types only.
    http::HttpServer::Settings http;
    http.host = m_address;
    http.port = options.port;
    http.ioThreads = options.ioThreads;
    http.limits = options.limits;
    if (options.consoleWebFolder) {
        // An editor's picture is larger than any form.
        http.limits.uploadPath = std::string(console::ConsoleService::apiPrefix) + console::PictureSection::kind;
        http.limits.largestUpload = options.largestPictureBytes;
    }
    http.clients = http::ClientAddress(options.trustedProxies);
    auto listening = http::HttpServer::listen(std::move(http));
    if (!listening)
        return listening.error();
    m_http = std::move(*listening);
    // The port is read back from the server, and the public URL is built from it, so both name the
    // port really bound even where that differs from the option.
    m_port = m_http->port();
    m_publicUrl = options.publicUrlFor(m_port);
    return {};
}

// Creates the two worker pools first, since the router and the push service are tied to the
// storage pool. The public URL must be known by now, as the API is given it when it is built.
platform::Status RecipeServer::mountServices(const Settings& settings, ApiKey key, ApiKey senderKey)
{
    const ServerOptions& options = settings.options;
    m_storagePool = std::make_unique<http::WorkerPool>(options.storageThreads);
    m_accountPool = std::make_unique<http::WorkerPool>(options.accountThreads);
    m_api = std::make_unique<RecipeApi>(*m_catalogue, *m_users, m_publicUrl, settings.clock,
                                        SearchIndex::Limits{.mostWords = options.searchWords,
                                                            .mostPerGroup = options.searchResults},
                                        options.storageThreads, options.retryAfterSeconds);
    // The answers are made once before the API is mounted, so the first request finds them ready.
    // If they cannot be made, the start fails.
    if (auto made = m_api->refreshCatalogue(); !made)
        return failure("cannot make the catalogue's answers", made.error());
    // Building them left freed memory in every builder thread's heap.
    malloc_trim(0);

    m_router = std::make_unique<ApiRouter>(std::move(key), std::move(senderKey), *m_storagePool);
    m_api->mount(*m_router, ServerOptions::apiPrefix);
    // The handler holds a plain pointer, so m_media must live for as long as requests can reach
    // the router.
    m_router->addFolder(ServerOptions::mediaPrefix,
                        [media = m_media.get()](std::string_view rest) { return media->serve(rest); });
    if (auto mounted = mountPush(options); !mounted)
        return mounted;
    m_folderCheck = std::make_unique<accounts::DataFolderCheck>(options.dataFolder, options.leastFreeSpace);
    // Asks for no key, so a monitor can call it without one. It runs on the storage pool because
    // health() queries the catalogue, and m_folderCheck has to exist before the route does.
    m_router->add(HttpMethod::get, "/health", KeyCheck::none, RunsOn::storage,
                  [this](const FormFields&) { return health(); });
    return {};
}

platform::Status RecipeServer::mountPush(const ServerOptions& options)
{
    push::PushService::Settings push;
    // Widened to 64 bits before multiplying: 30 days give 2,592,000 seconds, and a 32-bit product
    // would overflow from 24,856 days on.
    push.deviceIdleSeconds = std::int64_t{options.deviceIdleDays} * 24 * 3600;
    push.registrationsPerHour = options.registrationsPerHour;
    push.mostDevices = options.mostDevices;
    push.retryAfterSeconds = options.retryAfterSeconds;
    // Every store call on the storage pool; a waiting poll holds none of it.
    push.storage = [pool = m_storagePool.get()](std::function<void()> job) { pool->post(std::move(job)); };
    std::unique_ptr<push::PushStore> store;
    if (m_postgres) {
        // In both branches limitsOf() reads the push settings, so the store has to be built before
        // those settings are moved into the service below.
        store = std::make_unique<push::PostgresPushStore>(*m_postgres, push::PostgresPushStore::Options{.url = *options.database,
                                                                                           .connectTimeout = options.databaseConnectTimeout},
                                                          push::PushService::limitsOf(push));
    } else {
        auto opened = push::SqlitePushStore::open(platform::joinPath(options.dataFolder, pushDatabaseFileName),
                                                  push::PushService::limitsOf(push));
        if (!opened)
            return failure("cannot open the push database", opened.error());
        store = std::move(*opened);
    }
    m_push = std::make_unique<push::PushService>(std::move(push), std::move(store));
    m_push->mount(*m_router);
    return {};
}

// Opens the account service on the storage chosen earlier. m_address, m_publicUrl and, with a
// shared database, m_postgres must be set before the call.
platform::Status RecipeServer::mountAccounts(const Settings& settings)
{
    accounts::AccountService::Settings accountSettings;
    accountSettings.dataFolder = settings.options.dataFolder;
    accountSettings.publicUrl = m_publicUrl;
    accountSettings.listenHost = m_address;
    accountSettings.developmentMode = settings.options.development;
    accountSettings.signUp.perSource = settings.options.signUpsPerHour;
    accountSettings.leastFreeBytes = settings.options.leastFreeSpace;
    accountSettings.delivery = settings.options.mail;
    // Null when the server runs on SQLite.
    accountSettings.postgres = m_postgres.get();
    accountSettings.mailKeyFile = settings.options.mailQueueKeyFile;
    accountSettings.retryAfterSeconds = settings.options.retryAfterSeconds;
    if (settings.options.mailFrom)
        accountSettings.mailSender = *settings.options.mailFrom;
    // One stream, one writer: the account service's lines keep their place
    // among the request lines and are flushed with them at the stop.
    if (settings.log)
        accountSettings.log = settings.log;
    auto service = accounts::AccountService::open(std::move(accountSettings));
    if (!service)
        return failure("cannot open the account service", service.error());
    m_accounts = std::move(*service);
    // The slash at the end makes the match stop at a whole path segment: with a prefix "/a", the
    // path "/a/x" belongs to the accounts and "/ab" does not.
    m_accountPrefix = m_accounts->prefix() + "/";
    return {};
}

// Opens the door: attaches the handler, the host check and the log, then starts the watching of
// the catalogue. The handler and the callbacks hold `this`, so stop() must have ended them before
// the members go.
void RecipeServer::serve(const Settings& settings)
{
    const ServerOptions& options = settings.options;
    std::vector<std::string> names = options.servedNames;
    names.push_back(hostOf(m_publicUrl));
    http::HttpServer::Service service;
    service.handler = [this](http::HttpExchange exchange) { serveRequest(exchange); };
    service.hosts = http::HostCheck(std::move(names));
    if (settings.log) {
        service.log = [this](const http::HttpRequest& request, std::string_view fields, int status,
                             double milliseconds) {
            m_log->record({request.method, request.path, status, fields}, milliseconds);
        };
    }
    m_http->serve(std::move(service));
    const bool shared = m_postgres != nullptr;
    // With a shared database the listener wakes the watcher on a change, so the timed check is
    // only a fallback and has its own interval. On SQLite the timed check is the watcher's own
    // means of seeing a change.
    m_watcher = std::make_unique<CatalogueWatcher>(shared ? options.catalogueFallbackCheck : options.catalogueCheck,
                                                   [this] { checkCatalogue(); });
    if (shared) {
        CatalogueListener::Settings listening;
        listening.url = *options.database;
        listening.connectTimeout = options.databaseConnectTimeout;
        listening.channel = PostgresCatalogueSchema::channel;
        // At least one second, so a retry setting of 0 does not turn reconnecting into a busy
        // loop.
        listening.reconnectWait = std::chrono::seconds(std::max(options.retryAfterSeconds, 1));
        // The callback uses m_watcher, so the watcher is created before the listener, and stop()
        // ends the listener first.
        m_listener = std::make_unique<CatalogueListener>(std::move(listening), [this] { m_watcher->wake(); });
    }
}

// Brings the kept answers up to the stored catalogue. The watcher calls it, and so do the
// console's sections after an edit, which makes an editor's change wait for the refresh.
void RecipeServer::checkCatalogue()
{
    const auto started = std::chrono::steady_clock::now();
    auto changed = m_api->refreshCatalogue();
    if (!changed) {
        std::fprintf(stderr, "brazzly-server: cannot make the catalogue's answers again: %s\n",
                     changed.errorText().c_str());
        return;
    }
    // False means the catalogue has not changed. Returning here keeps the regular checks from
    // filling the log and from looking for pictures each time.
    if (!*changed)
        return;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    std::fprintf(stderr, "brazzly-server: catalogue version %lld: answers made again in %.1f ms\n",
                 static_cast<long long>(m_api->catalogueVersion()), took.count());
    malloc_trim(0);
    // A recipe added by hand needs its pictures.
    auto pictures = m_catalogue->pictures();
    // Best effort: the answers are already renewed, so a picture that cannot be made does not undo
    // that.
    if (pictures)
        (void)PictureMaker::makeMissing(*m_media, *pictures);
}

// Answers 200 only if the database replies and the data folder passes its check, otherwise 503.
// Reading the catalogue's version serves as the test query.
HttpReply RecipeServer::health() const
{
    auto version = m_catalogue->version();
    const bool database = version.ok();
    // True only for a database marked as unavailable. A full folder or another kind of database
    // error also gives 503, but without a Retry-After header, since waiting is not known to help.
    const bool away = !database && version.error().unavailable;
    // Every write but the shared database's (keys, accounts) goes to the data folder.
    const accounts::DataFolderCheck::Findings folder = m_folderCheck->check();
    const bool ok = database && folder.ok();
    // One cause is logged per call: if the database fails as well as the folder, the line names
    // the database.
    if (!ok)
        std::fprintf(stderr, "brazzly-server: health check: %s\n",
                     database ? ("writes may fail: " + folder.problem).c_str()
                              : ("the database does not answer: " + oneLine(version.errorText())).c_str());
    std::optional<std::int64_t> mailQueue;
    if (m_accounts)
        mailQueue = m_accounts->mailQueueLength();
    HttpReply reply = HttpReply::json(folder.json(database, mailQueue));
    reply.status = ok ? 200 : 503;
    if (away)
        reply.headers.emplace_back("Retry-After", std::to_string(m_retryAfterSeconds));
    return reply;
}

// Returns a reference, so the empty text for a server without a SQLite file is static and outlives
// the call.
const std::string& RecipeServer::databasePath() const
{
    static const std::string none;
    return m_pool ? m_pool->path() : none;
}

// A path shorter than the prefix simply compares unequal. The prefix must have been set by
// mountAccounts(), because an empty one would match every path.
bool RecipeServer::isAccountRequest(const http::HttpRequest& request) const
{
    // Every method: the account service answers a wrong one with 405.
    return request.path.compare(0, m_accountPrefix.size(), m_accountPrefix) == 0;
}

// Runs on the HTTP server's thread and only hands the work on. The console is tried first, then
// everything outside the account prefix goes to the router, which chooses the thread itself. Jobs
// copy the exchange, because this call returns before they answer.
void RecipeServer::serveRequest(const http::HttpExchange& exchange) const
{
    if (m_console && console::ConsoleService::isConsolePath(exchange.request().path)) {
        // Sign-in hashes a password and every call reads a store: the
        // account service's pool, never an I/O thread.
        m_accountPool->post([console = m_console.get(), exchange] {
            exchange.answer(console->handle(exchange.request()));
        });
        return;
    }
    if (!isAccountRequest(exchange.request())) {
        m_router->serve(exchange);
        return;
    }
    m_accountPool->post([this, exchange] {
        // The account service reads its form itself; its names for the
        // log are read here, on the account thread, not on an I/O thread.
        if (!exchange.request().body.empty())
            exchange.noteForLog(accountFieldsForLog(exchange.request().body));
        accounts::AccountReply reply = m_accounts->handle(accounts::AccountHttp::requestOf(exchange.request()));
        exchange.answer(accounts::AccountHttp::answerOf(std::move(reply)));
    });
}

// Ends the parts in order: first what starts new work (listener, watcher, new connections), then
// the waiting polls and the answers in flight, and after those the pools that produce the answers.
// Stopping a pool earlier could leave an answer waiting for a job that does not run. The HTTP
// server itself goes last.
void RecipeServer::stop()
{
    if (m_stopped)
        return;
    // Set before the work begins, so a later call, such as the destructor's after an explicit
    // stop, does nothing.
    m_stopped = true;
    if (m_listener)
        m_listener->stop();
    if (m_watcher)
        m_watcher->stop();
    if (m_http)
        m_http->stopAccepting();
    // A long-poll would otherwise hold the stop up for its whole wait.
    if (m_push)
        m_push->shutDown();
    if (m_http)
        m_http->finishAnswersInFlight();
    if (m_storagePool)
        m_storagePool->stop();
    if (m_accountPool)
        m_accountPool->stop();
    if (m_accounts)
        m_accounts->stopSendingMail();
    if (m_http)
        m_http->stop();
}

RecipeServer::RecipeServer(Token) {}

// Also covers a start that failed halfway: stop() passes over the parts that were not built.
RecipeServer::~RecipeServer()
{
    stop();
}

} // namespace server
