#pragma once
// A request as the services see it, read in full: the method, the path
// (without the query, each segment decoded on its own; see RequestTarget),
// the raw query, the few
// headers the services look at, the body, and the address of the client
// (the proxy's client when the connection comes from a trusted proxy).

#include <string>

namespace server::http {

struct HttpRequest {
    std::string method;
    std::string path;
    std::string query;
    std::string contentType;
    std::string ifNoneMatch;
    // For the console: its session cookie and the page's X-CSRF-Token.
    std::string cookie;
    std::string csrfToken;
    std::string body;
    std::string remoteAddress;

    bool isHead() const { return method == "HEAD"; }
};

} // namespace server::http
