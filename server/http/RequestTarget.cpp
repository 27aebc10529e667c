/*
 * Takes a request target apart in two stages. split cuts at the first "?" and decodes the path at
 * once, but leaves the query encoded until queryFields has cut it into fields. That order matters:
 * an escaped "&" or "=" inside a value would otherwise act as a separator.
 */
#include "server/http/RequestTarget.h"

#include "platform/base/PercentEncoding.h"

namespace server::http {

void RequestTarget::split(std::string_view target, std::string& path, std::string& query)
{
    std::size_t mark = target.find('?');
    path = decodedPath(target.substr(0, mark));
    query = mark == std::string_view::npos ? std::string() : std::string(target.substr(mark + 1));
}

std::string RequestTarget::decodedPath(std::string_view path)
{
    if (path.find('%') == std::string_view::npos)
        return std::string(path);
    std::string decoded;
    decoded.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // An escape needs two characters after the "%", so "%4" at the end of a path is copied as
        // it stands. For "%20" high is 2 and low is 0, giving 2 * 16 + 0 = 32, a space.
        int high = path[i] == '%' && i + 2 < path.size() ? platform::hexDigitValue(path[i + 1]) : -1;
        int low = high >= 0 ? platform::hexDigitValue(path[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            decoded.push_back(path[i]);
        }
    }
    return decoded;
}

std::map<std::string, std::string> RequestTarget::queryFields(std::string_view query)
{
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start < query.size()) {
        std::size_t amp = query.find('&', start);
        std::string_view piece = query.substr(start, amp == std::string_view::npos ? amp : amp - start);
        std::size_t equals = piece.find('=');
        auto name = platform::decodePercentStrictly(piece.substr(0, equals));
        auto value = platform::decodePercentStrictly(equals == std::string_view::npos ? std::string_view()
                                                                                     : piece.substr(equals + 1));
        // emplace leaves an existing entry alone, which is what lets the first of a repeated name
        // win. The empty piece in "a=1&&b=2" has no name and is skipped.
        if (name && value && !name->empty())
            fields.emplace(std::move(*name), std::move(*value));
        if (amp == std::string_view::npos)
            break;
        start = amp + 1;
    }
    return fields;
}

} // namespace server::http
