/*
 * Builds the HTTP answers of the console API. Refusals, validation errors and store failures all
 * pass through json(), which serialises the body and sets the status. A store failure writes the
 * store's own error text to stderr, while the client gets a fixed message. The one piece of shared
 * state is the retry delay.
 */
#include "server/console/ConsoleAnswers.h"

#include "server/http/DatabaseAway.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace server::console {

namespace {

// Atomic because worker threads may read it while setRetryAfter() writes it.
std::atomic<int> retryAfter{2};

} // namespace

void ConsoleAnswers::setRetryAfter(int seconds)
{
    retryAfter = seconds;
}

http::HttpAnswer ConsoleAnswers::json(const nlohmann::json& body, int status)
{
    // The replace handler turns invalid UTF-8 into U+FFFD; the default handler would throw on it.
    http::HttpAnswer answer = http::HttpAnswer::json(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    answer.status = status;
    return answer;
}

http::HttpAnswer ConsoleAnswers::invalid(const FieldErrors& errors)
{
    // Starts as an object so that an empty map gives {} and not null.
    nlohmann::json fields = nlohmann::json::object();
    for (const auto& [field, message] : errors)
        fields[field] = message;
    return json({{"errors", fields}}, 422);
}

http::HttpAnswer ConsoleAnswers::stale(const RecordVersion& theirVersion, const nlohmann::json& theirs,
                                       const nlohmann::json& yours)
{
    return json({{"error", "changed by " + theirVersion.changedBy + " at " + timeText(theirVersion.changedAt)},
                 {"theirs", theirs},
                 {"yours", yours}},
                409);
}

http::HttpAnswer ConsoleAnswers::refused(int status, const std::string& message)
{
    return json({{"error", message}}, status);
}

http::HttpAnswer ConsoleAnswers::storeFailure(const platform::Error& error)
{
    if (error.unavailable) {
        http::HttpAnswer answer = refused(503, http::databaseAwayMessage);
        answer.headers.emplace_back("Retry-After", std::to_string(retryAfter.load()));
        std::fprintf(stderr, "brazzly-server: console: database away: %s\n", error.message.c_str());
        return answer;
    }
    std::fprintf(stderr, "brazzly-server: console: %s\n", error.message.c_str());
    return refused(500, "the change could not be stored");
}

std::string ConsoleAnswers::timeText(std::int64_t unixSeconds)
{
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    // gmtime_r fills the caller's struct, so threads share no buffer; 0 seconds becomes
    // "1970-01-01 00:00:00 UTC".
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

} // namespace server::console
