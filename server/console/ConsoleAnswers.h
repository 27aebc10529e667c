#pragma once
// The console API's answers: JSON bodies, the validation and stale-version
// refusals every section gives alike, and a store failure (503 with
// Retry-After while the database is away, 500 otherwise).

#include "platform/base/Result.h"
#include "server/console/ConsoleRecords.h"
#include "server/http/HttpAnswer.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace server::console {

class ConsoleAnswers {
public:
    using FieldErrors = std::map<std::string, std::string>;

    static http::HttpAnswer json(const nlohmann::json& body, int status = 200);
    // 422 {"errors": {"field": "message"}}
    static http::HttpAnswer invalid(const FieldErrors& errors);
    // 409 {"error": "changed by EMAIL at TIME", "theirs": ..., "yours": ...}
    static http::HttpAnswer stale(const RecordVersion& theirVersion, const nlohmann::json& theirs,
                                  const nlohmann::json& yours);
    static http::HttpAnswer refused(int status, const std::string& message);
    static http::HttpAnswer storeFailure(const platform::Error& error);
    // The time as the console shows it: 2027-01-03 15:04 UTC.
    static std::string timeText(std::int64_t unixSeconds);

    // Set by the server from --retry-after.
    static void setRetryAfter(int seconds);
};

} // namespace server::console
