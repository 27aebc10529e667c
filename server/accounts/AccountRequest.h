#pragma once
// A request as the account service sees it, independent of the HTTP
// library: the method, the path (without the query), the query's fields,
// the body's content type, the body, and the client's address (the
// connection's peer, or the client a trusted proxy forwarded for; an IP
// address in text, empty when unknown), which the limits count by.

#include <map>
#include <string>

namespace server::accounts {

struct AccountRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::string contentType;
    std::string body;
    std::string remoteAddress;
};

} // namespace server::accounts
