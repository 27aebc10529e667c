#pragma once
// What the server writes back: status, content type, body, any extra
// headers, and an entity tag. An answer with a tag is answered 304 with no
// body when the request's If-None-Match names that tag.
//
// Answers built once (the catalogue's, the pictures') are shared between
// requests as SharedAnswer and go out without a copy. Every answer
// carries X-Content-Type-Options: nosniff.

#include "server/http/OpenFile.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace server::http {

struct HttpAnswer {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Quoted, as it goes on the wire: "\"3f2a...\"". Empty for none.
    std::string entityTag;
    // When set, the body is this file's bytes, read from disk as they go
    // out, and `body` is unused.
    std::shared_ptr<const OpenFile> file{};

    static HttpAnswer text(std::string body) { return {200, "text/plain; charset=utf-8", std::move(body), {}, {}, {}}; }
    static HttpAnswer json(std::string body)
    {
        return {200, "application/json; charset=utf-8", std::move(body), {}, {}, {}};
    }
    static HttpAnswer bytes(std::string contentType, std::string body)
    {
        return {200, std::move(contentType), std::move(body), {}, {}, {}};
    }
    // A short plain-text explanation, the way every refusal reads.
    static HttpAnswer failure(int status, std::string message)
    {
        return {status, "text/plain; charset=utf-8", std::move(message) + "\n", {}, {}, {}};
    }
};

using SharedAnswer = std::shared_ptr<const HttpAnswer>;

} // namespace server::http
