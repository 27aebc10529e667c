/*
 * Turns account records and failures into the JSON bodies and statuses that the account operations
 * send back. Small helpers build the JSON values, one function serialises them all, and the public
 * methods wrap the result in an AccountReply. The ordered JSON type keeps the fields in the order
 * they are written here.
 */
#include "server/accounts/AccountAnswers.h"

#include <nlohmann/json.hpp>

namespace server::accounts {

namespace {

using Json = nlohmann::ordered_json;

// The stored emailVerified is a number; comparing it with 0 makes it a JSON true or false.
Json userJson(const AccountRecord& account)
{
    return Json{{"userId", account.userId},
                {"email", account.email},
                {"displayName", account.displayName},
                {"emailVerified", account.emailVerified != 0}};
}

// Calls itself for each inner failure, so nesting of any depth is kept. Status and waiting time
// are left out, as they belong to the HTTP reply.
Json failureJson(const AccountFailure& failure)
{
    Json json{{"code", failure.code}, {"message", failure.message}};
    if (!failure.inner.empty()) {
        Json inner = Json::array();
        for (const AccountFailure& problem : failure.inner)
            inner.push_back(failureJson(problem));
        json["errors"] = std::move(inner);
    }
    return json;
}

std::string text(const Json& json)
{
    // Stored texts are checked on the way in; replacing is a last guard so
    // a dump can never throw.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

AccountReply AccountAnswers::user(const AccountRecord& account)
{
    return AccountReply::json(200, text(Json{{"user", userJson(account)}}));
}

AccountReply AccountAnswers::session(const AccountRecord& account, const std::string& idToken,
                                     const std::string& refreshToken, std::int64_t expiresIn)
{
    return AccountReply::json(200, text(Json{{"user", userJson(account)},
                                             {"idToken", idToken},
                                             {"refreshToken", refreshToken},
                                             {"expiresIn", expiresIn}}));
}

AccountReply AccountAnswers::done()
{
    return AccountReply::json(200, "{}");
}

// The outer failure alone sets the status and Retry-After; those of inner failures are not sent.
AccountReply AccountAnswers::failure(const AccountFailure& failure)
{
    AccountReply reply = AccountReply::json(failure.status, text(Json{{"error", failureJson(failure)}}));
    if (failure.retryAfterSeconds > 0)
        reply.headers.emplace_back("Retry-After", std::to_string(failure.retryAfterSeconds));
    return reply;
}

} // namespace server::accounts
