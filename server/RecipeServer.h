#pragma once
// The whole server in one object: data folder, keys, database, pictures,
// the services and the HTTP layer they answer through. Tests start one
// in-process on port 0 with a temporary data folder; the brazzly-server
// executable starts one from the command line and stops it on a signal.
//
// Start-up order: resolve the host (development mode only on loopback),
// make the data folder (0700), read or make the API key and
// the push sender key, load the catalogue into a new database at first
// start, make missing pictures, bind, make the catalogue's kept answers
// and the search index, mount the services, then serve. Any failure
// before serving is returned as an error and nothing keeps running.
//
// Storage: the SQLite file in the data folder, or with --database a shared
// PostgreSQL database (migrated and loaded once under an advisory lock),
// whose catalogue changes are notified to every instance.
//
// Where requests run: the I/O threads answer from memory (kept catalogue
// answers, pictures); the database, push and search go to the storage pool, the
// account service to a pool of its own, so a burst of password hashing
// never holds up the catalogue.

#include "platform/base/Result.h"
#include "server/ApiKey.h"
#include "server/CatalogueStore.h"
#include "server/ConnectionPool.h"
#include "server/RequestLog.h"
#include "server/ServerOptions.h"
#include "server/api/ApiRouter.h"
#include "server/api/RecipeApi.h"
#include "server/api/UserStore.h"
#include "server/media/MediaLibrary.h"

#include <memory>
#include <string>

namespace platform {
class PostgresPool;
}

namespace server::accounts {
class AccountService;
class DataFolderCheck;
}

namespace server::push {
class PushService;
}

namespace server::http {
class HttpServer;
class WorkerPool;
}

namespace server {

class CatalogueListener;
class CatalogueWatcher;

class RecipeServer {
public:
    struct Settings {
        ServerOptions options;
        // No request log when empty; the program gives RequestLog::toStandardError.
        RequestLog::Sink log;
        RecipeApi::Clock clock = RecipeApi::utcMinute;
    };

    static platform::Result<std::unique_ptr<RecipeServer>> start(Settings settings);

    // Only start() makes servers; the token keeps the constructor out of
    // reach while letting make_unique call it.
    struct Token {
        explicit Token() = default;
    };
    explicit RecipeServer(Token);

    RecipeServer(const RecipeServer&) = delete;
    RecipeServer& operator=(const RecipeServer&) = delete;
    ~RecipeServer();

    // Stops accepting, answers waiting polls, lets the answers in flight
    // finish (for at most the stop grace), then closes everything. Safe
    // to call more than once.
    void stop();

    int port() const { return m_port; }
    // What answers put in front of "/media/...", e.g. http://127.0.0.1:8080
    const std::string& publicUrl() const { return m_publicUrl; }
    // The base URL the app is configured with, e.g. http://127.0.0.1:8080/api
    std::string apiBaseUrl() const { return m_publicUrl + ServerOptions::apiPrefix; }

    // The SQLite file; empty on PostgreSQL, where that file is not used.
    const std::string& databasePath() const;
    const std::string& mediaFolder() const { return m_media->folder(); }
    // The shared database's connections; null on the SQLite files.
    platform::PostgresPool* postgres() { return m_postgres.get(); }
    UserStore& users() { return *m_users; }
    RecipeApi& api() { return *m_api; }
    // The push service, under "/push" beside the recipe API.
    push::PushService& push() { return *m_push; }
    http::HttpServer& http() { return *m_http; }
    // Every route but the account service's, for feeding requests in
    // without a socket.
    const ApiRouter& router() const { return *m_router; }

    static constexpr const char* databaseFileName = "brazzly-server.sqlite";
    // Push devices, topics and inboxes on the embedded default.
    static constexpr const char* pushDatabaseFileName = "push.sqlite";

private:
    platform::Status prepareStorage(const Settings& settings);
    platform::Status openPostgres(const ServerOptions& options);
    platform::Status openSqlite(const ServerOptions& options);
    platform::Status listen(const Settings& settings);
    platform::Status mountServices(const Settings& settings, ApiKey key, ApiKey senderKey);
    platform::Status mountAccounts(const Settings& settings);
    platform::Status mountPush(const ServerOptions& options);
    void serve(const Settings& settings);
    void serveRequest(const http::HttpExchange& exchange) const;
    bool isAccountRequest(const http::HttpRequest& request) const;
    void checkCatalogue();
    HttpReply health() const;

    std::unique_ptr<platform::PostgresPool> m_postgres;
    std::unique_ptr<ConnectionPool> m_pool;
    std::unique_ptr<CatalogueStore> m_catalogue;
    std::unique_ptr<UserStore> m_users;
    std::unique_ptr<MediaLibrary> m_media;
    std::unique_ptr<RecipeApi> m_api;
    std::unique_ptr<RequestLog> m_log;
    // Declared after what they call into: they stop and go first.
    std::unique_ptr<http::WorkerPool> m_storagePool;
    std::unique_ptr<http::WorkerPool> m_accountPool;
    std::unique_ptr<ApiRouter> m_router;
    std::unique_ptr<accounts::AccountService> m_accounts;
    std::unique_ptr<push::PushService> m_push;
    std::unique_ptr<http::HttpServer> m_http;
    std::unique_ptr<CatalogueWatcher> m_watcher;
    // Wakes the watcher, so it goes first.
    std::unique_ptr<CatalogueListener> m_listener;
    std::unique_ptr<accounts::DataFolderCheck> m_folderCheck;
    std::string m_accountPrefix;
    // The numeric address the host resolved to: checked, then bound.
    std::string m_address;
    int m_port = 0;
    std::string m_publicUrl;
    int m_retryAfterSeconds = 0;
    bool m_stopped = false;
};

} // namespace server
