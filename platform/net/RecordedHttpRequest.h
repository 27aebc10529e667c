#pragma once
// A request as ScriptedHttpBackend saw it, for tests to inspect.

#include "platform/net/HttpRequest.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct RecordedHttpRequest {
    HttpRequest request;
    // The address's path, without scheme, host or query:
    // "/api/getCategories.php".
    std::string path;
    // Number of the backend poll before which the request was sent: 0 until
    // the first frame, then 1, 2, ...
    int frame = 0;

    HttpMethod method() const { return request.method; }
    const std::string& url() const { return request.url; }
    const std::vector<FormField>& fields() const { return request.fields; }

    bool hasField(const std::string& name) const;
    // The first value of a field, or nothing when it was not sent.
    std::optional<std::string> field(const std::string& name) const;
    // Every value of a repeated field, in the order sent.
    std::vector<std::string> fieldValues(const std::string& name) const;
    // The form as it goes over the wire.
    std::string formText() const;

    static std::string pathOf(const std::string& url);
};

} // namespace platform
