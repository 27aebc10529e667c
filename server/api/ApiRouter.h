#pragma once
// The table of routes and the one place where every request is checked
// before a handler sees it: known path, allowed method (405 with Allow
// otherwise), a well-formed form body and, on the routes that need it, a
// key. The form's field names go to the request log from here.
//
// Each route says where it runs. `memory` routes answer from memory on
// the I/O thread that read the request; `storage` routes touch SQLite or
// do heavy work, so they run on the worker pool. A route may also have a
// cache lookup, tried on the I/O thread first: when it has the answer the
// handler never runs. An exchange route gets the exchange itself and
// answers it when it likes (the push service's long-poll) or with what
// it needs of the request (the client's address).
//
// Route groups mount themselves on a router (see RecipeApi::mount); the
// server builds the router once before it serves and only reads it
// afterwards, so requests on many threads need no lock here.

#include "server/ApiKey.h"
#include "server/FormFields.h"
#include "server/HttpReply.h"
#include "server/http/HttpExchange.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace server::http {
class WorkerPool;
}

namespace server {

enum class HttpMethod {
    get,  // also answers HEAD
    post,
};

enum class KeyCheck {
    none,     // a "key" field, if sent, is ignored
    required, // the API key: missing or wrong answers 403 and runs nothing
    sender,   // the push sender's key, which the app never has
};

enum class RunsOn {
    memory,  // on the I/O thread: quick and never blocking
    storage, // on the worker pool
};

class ApiRouter {
public:
    using Handler = std::function<HttpReply(const FormFields& form)>;
    // Answers from memory, or nothing when the handler must run.
    using CacheLookup = std::function<http::SharedAnswer(const FormFields& form)>;
    using ExchangeHandler = std::function<void(const FormFields& form, const http::HttpExchange& exchange)>;
    // For a folder of files: gets the path after the prefix.
    using PrefixHandler = std::function<http::SharedAnswer(std::string_view rest)>;

    struct Incoming {
        std::string_view method;
        std::string_view path;
        std::string_view contentType;
        std::string_view body;
    };

    // `senderKey` guards KeyCheck::sender routes; without one they refuse
    // every request.
    ApiRouter(ApiKey key, std::optional<ApiKey> senderKey, http::WorkerPool& storage)
        : m_key(std::move(key)), m_senderKey(std::move(senderKey)), m_storage(storage)
    {
    }

    void add(HttpMethod method, std::string path, KeyCheck key, RunsOn runsOn, Handler handler,
             CacheLookup cached = nullptr);
    // A POST route that answers its exchange itself, from memory.
    void addExchange(std::string path, ExchangeHandler handler);
    // GET (and HEAD) requests for any path that starts with prefix,
    // answered from memory.
    void addFolder(std::string prefix, PrefixHandler handler);

    // On the I/O thread: answers at once, or hands the exchange on.
    void serve(const http::HttpExchange& exchange) const;

    // Bodies up to this size are read on the I/O thread; larger ones on
    // the worker pool, even for memory routes.
    static constexpr std::size_t largestQuickBody = 16 * 1024;

private:
    struct Route {
        HttpMethod method;
        KeyCheck key;
        RunsOn runsOn;
        Handler handler;
        CacheLookup cached;
        ExchangeHandler direct;
    };
    struct Folder {
        std::string prefix;
        PrefixHandler handler;
    };

    static bool methodAllowed(HttpMethod allowed, std::string_view method);
    static bool isFormContent(std::string_view contentType);
    const Route* routeFor(std::string_view path) const;
    std::optional<HttpReply> refusalFor(const Route& route, const Incoming& request) const;
    // The form of a request that passed refusalFor, or the 400 answer.
    static platform::Result<FormFields> formOf(const Route& route, const Incoming& request);
    bool keyMatches(KeyCheck check, const FormFields& form) const;
    HttpReply run(const Route& route, const Incoming& request, const http::HttpExchange& exchange) const;
    static void noteFields(const http::HttpExchange& exchange, const Incoming& request,
                           const platform::Result<FormFields>& form);
    http::SharedAnswer folderAnswer(const Incoming& request) const;
    void runOnStorage(const Route& route, const http::HttpExchange& exchange) const;

    ApiKey m_key;
    std::optional<ApiKey> m_senderKey;
    http::WorkerPool& m_storage;
    // Found by the request's path as it stands, without a copy of it.
    struct PathHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
    };
    std::unordered_map<std::string, Route, PathHash, std::equal_to<>> m_routes;
    std::vector<Folder> m_folders;
};

} // namespace server
