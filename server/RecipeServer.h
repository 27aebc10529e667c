#pragma once
// The whole server in one object: data folder, key, database, pictures,
// routes and the HTTP listener. Tests start one in-process on port 0 with a
// temporary data folder; the brazzly-server executable starts one from the
// command line and stops it on a signal.
//
// Start-up order: make the data folder (0700), read or make the API key,
// load the catalogue into a new database at first start, make missing
// pictures, build the search index, mount the routes, bind, then serve on
// a thread of its own. Any failure before serving is returned as an error
// and nothing keeps running.

#include "platform/base/Result.h"
#include "server/ApiRouter.h"
#include "server/CatalogueStore.h"
#include "server/ConnectionPool.h"
#include "server/MediaLibrary.h"
#include "server/RecipeApi.h"
#include "server/RequestLog.h"
#include "server/SearchIndex.h"
#include "server/ServerOptions.h"
#include "server/UserStore.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace server::accounts {
class AccountService;
}

namespace server::push {
class PushService;
}

namespace server {

class RecipeServer {
public:
    struct Settings {
        ServerOptions options;
        RequestLog::Sink log = RequestLog::toStandardError();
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

    // Stops listening, lets requests in progress finish and joins the
    // serving thread. Safe to call more than once.
    void stop();

    int port() const { return m_port; }
    // What answers put in front of "/media/...", e.g. http://127.0.0.1:8080
    const std::string& publicUrl() const { return m_publicUrl; }
    // The base URL the app is configured with, e.g. http://127.0.0.1:8080/api
    std::string apiBaseUrl() const { return m_publicUrl + ServerOptions::apiPrefix; }

    const std::string& databasePath() const { return m_pool->path(); }
    const std::string& mediaFolder() const { return m_media->folder(); }
    UserStore& users() { return *m_users; }
    // The push service, under "/push" beside the recipe API.
    push::PushService& push() { return *m_push; }

    static constexpr const char* databaseFileName = "brazzly-server.sqlite";
    static constexpr std::size_t largestBody = 1024 * 1024;

private:
    platform::Status prepareStorage(const Settings& settings);
    void mountRoutes(ApiKey key);
    platform::Status listen(const Settings& settings);
    platform::Status mountAccounts(const Settings& settings);
    void routeEverythingElse();
    void dispatch(const httplib::Request& request, httplib::Response& response) const;
    void waitUntilServing() const;

    std::unique_ptr<ConnectionPool> m_pool;
    std::unique_ptr<CatalogueStore> m_catalogue;
    std::unique_ptr<UserStore> m_users;
    std::unique_ptr<SearchIndex> m_search;
    std::unique_ptr<MediaLibrary> m_media;
    std::unique_ptr<RecipeApi> m_api;
    std::unique_ptr<ApiRouter> m_router;
    std::unique_ptr<accounts::AccountService> m_accounts;
    std::unique_ptr<push::PushService> m_push;
    std::unique_ptr<RequestLog> m_log;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    std::atomic<bool> m_listenEnded{false};
    int m_port = 0;
    std::string m_publicUrl;
};

} // namespace server
