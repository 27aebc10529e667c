#pragma once
// What a route answers: a status, a content type and a body. Routes build
// these; the HTTP layer copies them into the response unchanged.

#include <string>
#include <utility>

namespace server {

struct HttpReply {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;

    static HttpReply text(std::string body) { return {200, "text/plain; charset=utf-8", std::move(body)}; }
    static HttpReply json(std::string body) { return {200, "application/json; charset=utf-8", std::move(body)}; }
    static HttpReply bytes(std::string contentType, std::string body)
    {
        return {200, std::move(contentType), std::move(body)};
    }
    // A short plain-text explanation for a refused request.
    static HttpReply failure(int status, std::string message)
    {
        return {status, "text/plain; charset=utf-8", std::move(message) + "\n"};
    }
};

} // namespace server
