#pragma once
// What the account service answers: status, content type, body and any
// extra headers (the pages carry a strict content policy).

#include <string>
#include <utility>
#include <vector>

namespace server::accounts {

struct AccountReply {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    static AccountReply json(int status, std::string body)
    {
        return {status, "application/json; charset=utf-8", std::move(body), {{"Cache-Control", "no-store"}}};
    }

    // Pages hold codes in their forms and links: never cached, never sent
    // on as a referrer, never framed, no scripts.
    static AccountReply html(int status, std::string body)
    {
        return {status,
                "text/html; charset=utf-8",
                std::move(body),
                {{"Cache-Control", "no-store"},
                 {"Referrer-Policy", "no-referrer"},
                 {"X-Frame-Options", "DENY"},
                 {"X-Content-Type-Options", "nosniff"},
                 {"Content-Security-Policy",
                  "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'"}}};
    }
};

} // namespace server::accounts
