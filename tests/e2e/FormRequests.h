#pragma once
// Form POSTs and GETs to one origin for the cluster tests, each on a new
// connection, with the answer's status, body and headers (none when the
// request got no answer at all).

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace brazzly::e2e {

struct FormAnswer {
    int status = 0; // 0: no answer (refused, cut, timed out)
    std::string body;
    httplib::Headers headers;

    std::string header(const std::string& name) const
    {
        auto found = headers.find(name);
        return found == headers.end() ? "" : found->second;
    }
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

inline FormAnswer answerOf(const httplib::Result& result)
{
    if (!result)
        return {};
    return FormAnswer{result->status, result->body, result->headers};
}

inline httplib::Client clientFor(const std::string& origin, std::chrono::seconds readTimeout = std::chrono::seconds(10))
{
    httplib::Client client(origin);
    client.set_connection_timeout(std::chrono::seconds(2));
    client.set_read_timeout(readTimeout);
    return client;
}

inline FormAnswer postForm(const std::string& origin, const std::string& path, const httplib::Params& fields,
                           std::chrono::seconds readTimeout = std::chrono::seconds(10))
{
    auto client = clientFor(origin, readTimeout);
    return answerOf(client.Post(path, fields));
}

inline FormAnswer getPath(const std::string& origin, const std::string& path, const httplib::Headers& headers = {})
{
    auto client = clientFor(origin);
    return answerOf(client.Get(path, headers));
}

} // namespace brazzly::e2e
