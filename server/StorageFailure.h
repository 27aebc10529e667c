#pragma once
// What a route answers when its store failed. A database that is away for
// now (platform::Error::unavailable) is no fault of the request and no
// lasting one of the server: 503 with Retry-After, so clients and nginx
// come back later. Anything else is the server's fault: 500. Either way
// one line on stderr; the stores' messages carry no bound values, so no
// user data or key leaks through them.

#include "platform/base/Result.h"
#include "server/HttpReply.h"
#include "server/http/DatabaseAway.h"

#include <cstdio>
#include <string>

namespace server {

inline HttpReply unavailableReply(int retryAfterSeconds)
{
    HttpReply reply = HttpReply::json(std::string("{\"error\":\"") + http::databaseAwayMessage + "\"}");
    reply.status = 503;
    reply.headers.emplace_back("Retry-After", std::to_string(retryAfterSeconds));
    return reply;
}

// libpq's messages span lines; the log keeps one line per failure.
inline std::string oneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\n' || c == '\t')
            c = ' ';
    }
    return text;
}

inline HttpReply storageFailure(const platform::Error& error, int retryAfterSeconds)
{
    std::fprintf(stderr, "brazzly-server: storage error: %s\n", oneLine(error.message).c_str());
    if (error.unavailable)
        return unavailableReply(retryAfterSeconds);
    return HttpReply::failure(500, "Internal Server Error");
}

} // namespace server
