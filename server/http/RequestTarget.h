#pragma once
// The request line's target taken apart: the path and the query's fields.
//
// The path is split at its "/" as sent, and each segment is decoded on its
// own, so "/auth%2Foutbox.json" is the one segment "auth/outbox.json" and
// never the two of "/auth/outbox.json": a rule a proxy applies to the raw
// path cannot be stepped round by escaping it. In the path the services
// see, a segment's own "/" stays escaped ("%2F"), so its "/" are exactly
// the segment boundaries. A broken escape stays as it was sent. A "." or
// ".." segment, escaped or not, makes no path at all.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace server::http {

class RequestTarget {
public:
    // Splits "/a%20b?x=1" into "/a b" and "x=1". A target with a dot
    // segment gives its raw path.
    static void split(std::string_view target, std::string& path, std::string& query);
    // The path of a target as the services see it, or nothing when a
    // segment is "." or "..".
    static std::optional<std::string> pathOf(std::string_view target);
    // "a=1&b=two+words" as {a: 1, b: two words}; the first of a repeated
    // name wins, and a field that cannot be decoded is left out.
    static std::map<std::string, std::string> queryFields(std::string_view query);
};

} // namespace server::http
