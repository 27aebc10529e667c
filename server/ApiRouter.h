#pragma once
// The table of routes and the one place where every request is checked
// before a handler sees it: known path, allowed method, a well-formed form
// body and, on the routes that need it, the API key.
//
// Route groups mount themselves on a router (see RecipeApi::mount); the
// server builds the router once before it starts listening and only reads
// it afterwards, so handlers run on many threads without a lock here.

#include "server/ApiKey.h"
#include "server/FormFields.h"
#include "server/HttpReply.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace server {

enum class HttpMethod {
    get,  // also answers HEAD
    post,
};

enum class KeyCheck {
    none,     // a "key" field, if sent, is ignored
    required, // a missing or wrong "key" answers 403 and runs nothing
};

class ApiRouter {
public:
    using Handler = std::function<HttpReply(const FormFields& form)>;
    // For a folder of files: gets the path after the prefix.
    using PrefixHandler = std::function<HttpReply(std::string_view rest)>;

    struct Incoming {
        std::string_view method;
        std::string_view path;
        std::string_view contentType;
        std::string_view body;
    };

    explicit ApiRouter(ApiKey key) : m_key(std::move(key)) {}

    void add(HttpMethod method, std::string path, KeyCheck key, Handler handler);
    // GET (and HEAD) requests for any path that starts with prefix.
    void addFolder(std::string prefix, PrefixHandler handler);

    HttpReply handle(const Incoming& request) const;

private:
    struct Route {
        HttpMethod method;
        KeyCheck key;
        Handler handler;
    };
    struct Folder {
        std::string prefix;
        PrefixHandler handler;
    };

    static bool methodAllowed(HttpMethod allowed, std::string_view method);
    static bool isFormContent(std::string_view contentType);
    HttpReply run(const Route& route, const Incoming& request) const;

    ApiKey m_key;
    std::unordered_map<std::string, Route> m_routes;
    std::vector<Folder> m_folders;
};

} // namespace server
