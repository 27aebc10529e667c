/*
 * Turns a raw request target into a decoded path and the fields of its query. pathOf cuts the
 * target at the first "?", decodes segment by segment and refuses dot segments. split builds on it
 * but falls back to the raw path, so its result alone does not tell a caller that pathOf refused.
 * The query leaves split still escaped, and queryFields decodes it.
 */
#include "server/http/RequestTarget.h"

#include "platform/base/PercentEncoding.h"

namespace server::http {

namespace {

// One segment with its escapes decoded, and its own "/" escaped again so
// it cannot be read as a boundary later.
void appendSegment(std::string_view raw, std::string& path, bool& dotSegment)
{
    std::string decoded;
    decoded.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Both digits must lie inside this segment: in "%2" at its end, or in "%zz", the "%" is
        // copied as sent.
        int high = raw[i] == '%' && i + 2 < raw.size() ? platform::hexDigitValue(raw[i + 1]) : -1;
        int low = high >= 0 ? platform::hexDigitValue(raw[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            decoded.push_back(raw[i]);
        }
    }
    // Tested on the decoded text and never reset, so one such segment anywhere, as in "/a/%2e./b",
    // refuses the whole path.
    if (decoded == "." || decoded == "..")
        dotSegment = true;
    for (char c : decoded) {
        if (c == '/')
            path += "%2F";
        else
            path.push_back(c);
    }
}

} // namespace

std::optional<std::string> RequestTarget::pathOf(std::string_view target)
{
    std::string_view raw = target.substr(0, target.find('?'));
    // Without "%" nothing needs decoding, and without a "." at the start or after a "/" no segment
    // can be a dot one. "/.well-known" takes the long way and comes out unchanged.
    if (raw.find('%') == std::string_view::npos && raw.find("/.") == std::string_view::npos &&
        raw.find('.') != 0)
        return std::string(raw);
    std::string path;
    path.reserve(raw.size());
    bool dotSegment = false;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = raw.find('/', start);
        appendSegment(raw.substr(start, slash == std::string_view::npos ? slash : slash - start), path, dotSegment);
        if (slash == std::string_view::npos)
            break;
        path.push_back('/');
        start = slash + 1;
    }
    if (dotSegment)
        return std::nullopt;
    return path;
}

void RequestTarget::split(std::string_view target, std::string& path, std::string& query)
{
    std::size_t mark = target.find('?');
    auto canonical = pathOf(target);
    path = canonical ? std::move(*canonical) : std::string(target.substr(0, mark));
    query = mark == std::string_view::npos ? std::string() : std::string(target.substr(mark + 1));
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
        // emplace leaves a name already there alone, so the first one wins. "=1" is dropped for
        // want of a name.
        if (name && value && !name->empty())
            fields.emplace(std::move(*name), std::move(*value));
        if (amp == std::string_view::npos)
            break;
        start = amp + 1;
    }
    return fields;
}

} // namespace server::http
