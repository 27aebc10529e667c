/*
 * Splits a link's query into parameters, then decodes each name and value into a map. The split
 * comes before the decoding, so an encoded "&" or "=" stays part of its value: "a=1%262" gives "a"
 * the value "1&2".
 */
#include "platform/links/LinkQuery.h"

#include "platform/base/PercentEncoding.h"

namespace platform {

namespace {

std::string_view queryOf(std::string_view url)
{
    // The fragment is cut off first, so "x#b?c=2" has no query.
    url = url.substr(0, url.find('#'));
    auto question = url.find('?');
    return question == std::string_view::npos ? std::string_view() : url.substr(question + 1);
}

void addParameter(std::map<std::string, std::string>& query, std::string_view parameter)
{
    if (parameter.empty())
        return;
    auto equals = parameter.find('=');
    std::string name = decodeQueryComponent(parameter.substr(0, equals));
    if (name.empty())
        return;
    std::string value = equals == std::string_view::npos ? std::string() : decodeQueryComponent(parameter.substr(equals + 1));
    query.insert_or_assign(std::move(name), std::move(value));
}

} // namespace

std::string decodeQueryComponent(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            decoded += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 && hexDigitValue(text[i + 2]) >= 0) {
            // "%2B" gives 2 * 16 + 11 = 43, a plus that is appended as it is and not turned into a
            // space.
            decoded += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            // Steps over both digits, so a decoded byte is not read again: "%2541" ends as "%41".
            i += 2;
        } else {
            decoded += c;
        }
    }
    return decoded;
}

std::map<std::string, std::string> parseLinkQuery(std::string_view url)
{
    std::map<std::string, std::string> query;
    std::string_view rest = queryOf(url);
    while (!rest.empty()) {
        auto ampersand = rest.find('&');
        addParameter(query, rest.substr(0, ampersand));
        // Needed after the last parameter: npos + 1 wraps to 0, which would remove nothing and
        // loop for ever.
        if (ampersand == std::string_view::npos)
            break;
        rest.remove_prefix(ampersand + 1);
    }
    return query;
}

} // namespace platform
