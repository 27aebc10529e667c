#pragma once
// The request line's target taken apart: the path with its percent escapes
// decoded (a broken escape stays as it was sent; paths are only compared),
// and the query's fields.

#include <map>
#include <string>
#include <string_view>

namespace server::http {

class RequestTarget {
public:
    // Splits "/a%20b?x=1" into "/a b" and "x=1".
    static void split(std::string_view target, std::string& path, std::string& query);
    static std::string decodedPath(std::string_view path);
    // "a=1&b=two+words" as {a: 1, b: two words}; the first of a repeated
    // name wins, and a field that cannot be decoded is left out.
    static std::map<std::string, std::string> queryFields(std::string_view query);
};

} // namespace server::http
