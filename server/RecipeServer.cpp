#include "server/RecipeServer.h"

#include "platform/files/Files.h"
#include "platform/sqlite/SqliteTransaction.h"
#include "server/CatalogueLoader.h"
#include "server/PictureMaker.h"
#include "server/ServerSchema.h"
#include "server/accounts/AccountService.h"
#include "server/push/PushService.h"

#include <httplib.h>

#include <chrono>
#include <csignal>

#include <sys/socket.h>

namespace server {

namespace {

platform::Error failure(const std::string& what, const platform::Error& error)
{
    return platform::makeError(what + ": " + error.message);
}

platform::Status loadCatalogue(platform::RecordStore& store, const std::string& catalogueFolder)
{
    auto catalogue = CatalogueLoader::load(catalogueFolder);
    if (!catalogue)
        return catalogue.error();
    auto transaction = platform::SqliteTransaction::beginImmediate(store.database());
    if (!transaction)
        return transaction.error();
    if (auto status = ServerSchema::create(store); !status)
        return status;
    if (auto status = CatalogueStore::import(store, *catalogue); !status)
        return status;
    if (auto status = ServerSchema::markReady(store); !status)
        return status;
    return transaction->commit();
}

const char* statusText(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    default: return status >= 500 ? "Internal Server Error" : "Request Refused";
    }
}

// The body of the POST being served on this thread. We read POST bodies
// ourselves (see readBody) so the library leaves Request::body empty; the
// log line takes the field names from here. Cleared as each request starts.
thread_local std::string postedBody;

void answerFailure(httplib::Response& response, int status)
{
    response.status = status;
    response.set_content(std::string(statusText(status)) + "\n", "text/plain; charset=utf-8");
}

// The library refuses form bodies over 8 KiB on its own, which would cut
// off a long survey comment, so POST bodies come through a content reader
// and the 1 MiB limit is ours. Answers false, with the response filled in,
// when the body cannot be had.
bool readBody(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader)
{
    if (request.is_multipart_form_data()) {
        // Not a form we read. Drain it so the connection stays in step.
        reader([](const httplib::MultipartFormData&) { return true; }, [](const char*, std::size_t) { return true; });
        answerFailure(response, 400);
        return false;
    }
    bool tooLarge = false;
    bool complete = reader([&](const char* data, std::size_t length) {
        if (postedBody.size() + length > RecipeServer::largestBody) {
            tooLarge = true;
            return false;
        }
        postedBody.append(data, length);
        return true;
    });
    if (complete)
        return true;
    // A declared length over the limit has already been answered 413.
    answerFailure(response, tooLarge || response.status == 413 ? 413 : 400);
    return false;
}

std::vector<SearchIndex::Recipe> searchRecipesFrom(std::vector<CatalogueStore::Searchable> searchables)
{
    std::vector<SearchIndex::Recipe> recipes;
    for (auto& entry : searchables) {
        recipes.push_back({entry.id, std::move(entry.name), std::move(entry.image), std::move(entry.thumbnail),
                           entry.cat_id, std::move(entry.ingredientNames)});
    }
    return recipes;
}

} // namespace

platform::Result<std::unique_ptr<RecipeServer>> RecipeServer::start(Settings settings)
{
    const ServerOptions& options = settings.options;
    // The HTTP library writes with plain send(); a client that hangs up
    // mid-answer would otherwise end the whole process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    if (auto made = platform::createFolders(options.dataFolder, platform::Access::OwnerOnly); !made)
        return failure("cannot make the data folder", made.error());
    auto key = options.apiKeyFile ? ApiKey::readFrom(*options.apiKeyFile) : ApiKey::loadOrCreate(options.dataFolder);
    if (!key)
        return key.error();
    auto server = std::make_unique<RecipeServer>(Token{});
    if (auto prepared = server->prepareStorage(settings); !prepared)
        return prepared.error();
    if (auto listening = server->listen(settings); !listening)
        return listening.error();
    server->mountRoutes(std::move(*key));
    if (auto mounted = server->mountAccounts(settings); !mounted)
        return mounted.error();
    server->routeEverythingElse();
    server->m_thread = std::thread([raw = server.get()] {
        raw->m_http->listen_after_bind();
        raw->m_listenEnded = true;
    });
    server->waitUntilServing();
    return server;
}

platform::Status RecipeServer::prepareStorage(const Settings& settings)
{
    const ServerOptions& options = settings.options;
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
    }
    m_catalogue = std::make_unique<CatalogueStore>(*m_pool);
    m_users = std::make_unique<UserStore>(*m_pool);

    m_media = std::make_unique<MediaLibrary>(platform::joinPath(options.dataFolder, "media"));
    auto pictures = m_catalogue->pictures();
    if (!pictures)
        return failure("cannot read the picture list", pictures.error());
    if (auto made = PictureMaker::makeMissing(*m_media, *pictures); !made)
        return failure("cannot make the pictures", made.error());

    auto searchables = m_catalogue->searchables();
    if (!searchables)
        return failure("cannot read the recipes for searching", searchables.error());
    m_search = std::make_unique<SearchIndex>(searchRecipesFrom(std::move(*searchables)));
    m_log = std::make_unique<RequestLog>(settings.log);
    return {};
}

platform::Status RecipeServer::listen(const Settings& settings)
{
    const ServerOptions& options = settings.options;
    m_http = std::make_unique<httplib::Server>();
    m_http->set_payload_max_length(largestBody);
    // The library's default also sets SO_REUSEPORT, which lets a second
    // server bind a port that one is already listening on and quietly take
    // half its requests. Reusing an address in TIME_WAIT is all we want.
    m_http->set_socket_options([](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Headers and body go out in separate writes; without this the body
    // of every answer on a kept-alive connection waits for the client's
    // delayed ACK, some 40 ms.
    m_http->set_tcp_nodelay(true);
    m_http->set_keep_alive_max_count(1000);
    m_http->set_keep_alive_timeout(2);
    m_http->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        RequestLog::markStart();
        postedBody.clear();
        // The library would wait for a POST without a length to close its
        // connection before reading on; such a request has no body.
        if (request.method != "GET" && request.method != "HEAD" && !request.has_header("Content-Length") &&
            !request.has_header("Transfer-Encoding")) {
            dispatch(request, response);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Answers the library makes itself (413, 400 for a broken request)
    // come without a body; give them a short text like ours.
    m_http->set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& response) {
            if (!response.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            response.set_content(std::string(statusText(response.status)) + "\n", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }));
    m_http->set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
        response.set_content("Internal Server Error\n", "text/plain; charset=utf-8");
    });
    m_http->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        std::string_view body = request.body.empty() ? std::string_view(postedBody) : std::string_view(request.body);
        m_log->record({request.method, request.path, response.status, request.get_header_value("Content-Type"), body});
    });

    if (options.port == 0) {
        m_port = m_http->bind_to_any_port(options.host);
    } else {
        m_port = m_http->bind_to_port(options.host, options.port) ? options.port : -1;
    }
    if (m_port <= 0)
        return platform::makeError("cannot listen on " + options.host + " port " + std::to_string(options.port));
    m_publicUrl = options.publicUrlFor(m_port);
    m_api = std::make_unique<RecipeApi>(*m_catalogue, *m_users, *m_search, m_publicUrl, settings.clock);
    return {};
}

void RecipeServer::mountRoutes(ApiKey key)
{
    m_router = std::make_unique<ApiRouter>(std::move(key));
    m_api->mount(*m_router, ServerOptions::apiPrefix);
    m_router->addFolder(ServerOptions::mediaPrefix,
                        [media = m_media.get()](std::string_view rest) { return media->serve(rest); });
    m_push = std::make_unique<push::PushService>();
    m_push->mount(*m_router);
}

platform::Status RecipeServer::mountAccounts(const Settings& settings)
{
    accounts::AccountService::Settings accountSettings;
    accountSettings.dataFolder = settings.options.dataFolder;
    accountSettings.publicUrl = m_publicUrl;
    accountSettings.listenHost = settings.options.host;
    auto service = accounts::AccountService::open(std::move(accountSettings));
    if (!service)
        return failure("cannot open the account service", service.error());
    m_accounts = std::move(*service);
    m_accounts->mount(*m_http);
    return {};
}

void RecipeServer::dispatch(const httplib::Request& request, httplib::Response& response) const
{
    std::string_view body = request.body.empty() ? std::string_view(postedBody) : std::string_view(request.body);
    HttpReply reply = m_router->handle({request.method, request.path, request.get_header_value("Content-Type"), body});
    response.status = reply.status;
    response.set_content(std::move(reply.body), reply.contentType.c_str());
}

// The library takes the first route that matches, so these catch-alls go
// in after every route group that mounts on the HTTP server itself.
void RecipeServer::routeEverythingElse()
{
    const std::string accountPrefix = accounts::AccountService::Settings{}.prefix;
    auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
        this->dispatch(request, response);
    };
    m_http->Get(".*", dispatch);
    // The library tries POST routes that read their own body before any
    // other POST route, whatever the order they were added in, so this one
    // must leave the account service's paths alone.
    const std::string everythingButAccounts = "(?!" + accountPrefix + "/).*";
    m_http->Post(everythingButAccounts, [dispatch](const httplib::Request& request, httplib::Response& response,
                                  const httplib::ContentReader& reader) {
        if (readBody(request, response, reader))
            dispatch(request, response);
    });
    m_http->Put(".*", dispatch);
    m_http->Patch(".*", dispatch);
    m_http->Delete(".*", dispatch);
    m_http->Options(".*", dispatch);
}

void RecipeServer::waitUntilServing() const
{
    // The socket already takes connections into its backlog; waiting for
    // the accept loop keeps stop() from running before there is a loop to
    // stop, and the first clients from waiting in that backlog.
    while (!m_http->is_running() && !m_listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void RecipeServer::stop()
{
    if (!m_thread.joinable())
        return;
    waitUntilServing();
    // A long-poll would otherwise hold the stop up for its whole wait.
    if (m_push)
        m_push->shutDown();
    m_http->stop();
    m_thread.join();
}

RecipeServer::RecipeServer(Token) {}

RecipeServer::~RecipeServer()
{
    stop();
}

} // namespace server
