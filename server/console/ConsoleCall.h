#pragma once
// One call of the console's JSON API as a section's handler gets it: the
// signed-in editor, the record id from the path ("" for a list or a
// create), the JSON body (null for GET and DELETE) and the request.

#include "server/console/ConsoleRecords.h"
#include "server/http/HttpRequest.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace server::console {

struct ConsoleCall {
    const ConsoleSession& editor;
    const http::HttpRequest& request;
    std::string id;
    nlohmann::json body;
    std::int64_t now = 0;
};

} // namespace server::console
