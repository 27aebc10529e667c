/*
 * Turns a request body into a map of named texts, or into the failure to answer with. parse()
 * checks the size first, then lets the media type choose between the JSON and the form reader.
 * Both build a fresh object and give it out only when the entire body was read, so a caller never
 * sees part of a refused body.
 */
#include "server/accounts/RequestFields.h"

#include "platform/base/PercentEncoding.h"

#include <nlohmann/json.hpp>

namespace server::accounts {

namespace {

// Drops parameters, trailing spaces and capitals: "Application/JSON ; charset=utf-8" becomes
// "application/json".
std::string mediaTypeOf(std::string_view contentType)
{
    std::string type(contentType.substr(0, contentType.find(';')));
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    for (char& c : type)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return type;
}

std::optional<std::string> decodeFormText(std::string_view text)
{
    std::optional<std::string> decoded = platform::decodePercentStrictly(text);
    if (!decoded)
        return std::nullopt;
    // The check comes after decoding, so an escaped %00 is caught as well as a raw zero byte.
    if (decoded->find('\0') != std::string::npos)
        return std::nullopt;
    return decoded;
}

} // namespace

std::string RequestFields::text(const std::string& name) const
{
    auto found = m_fields.find(name);
    return found == m_fields.end() ? std::string() : found->second;
}

std::optional<RequestFields> RequestFields::parseForm(std::string_view body)
{
    RequestFields fields;
    while (!body.empty()) {
        std::size_t end = body.find('&');
        std::string_view pair = body.substr(0, end);
        // Without another '&', end is npos: the pair has taken all that was left, and the empty
        // body ends the loop.
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        if (pair.empty())
            continue;
        // Only the first '=' separates, so "a=b=c" gives the name "a" and the value text "b=c". A
        // pair without '=' is a field with an empty value.
        std::size_t equals = pair.find('=');
        auto name = decodeFormText(pair.substr(0, equals));
        auto value = decodeFormText(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        if (!name || !value || name->empty())
            return std::nullopt;
        fields.m_fields.emplace(std::move(*name), std::move(*value));
    }
    return fields;
}

std::variant<RequestFields, AccountFailure> RequestFields::parseJson(std::string_view body)
{
    // The last argument turns exceptions off, so bad input comes back as a discarded value, which
    // has to be tested before any other use.
    nlohmann::json json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded())
        return AccountFailure::malformedRequest("the body is not valid JSON");
    if (!json.is_object())
        return AccountFailure::malformedRequest("the body is not a JSON object");
    RequestFields fields;
    for (auto& [name, value] : json.items()) {
        if (value.is_null())
            continue;
        if (!value.is_string())
            return AccountFailure::malformedRequest("the field \"" + name + "\" is not a text");
        fields.m_fields.emplace(name, value.get<std::string>());
    }
    return fields;
}

std::variant<RequestFields, AccountFailure> RequestFields::parse(std::string_view contentType, std::string_view body)
{
    if (body.size() > largestBody)
        return AccountFailure::requestTooLarge();
    const std::string type = mediaTypeOf(contentType);
    if (type == "application/json")
        return parseJson(body);
    if (type == "application/x-www-form-urlencoded") {
        auto fields = parseForm(body);
        if (!fields)
            return AccountFailure::malformedRequest("the form is not well formed");
        return std::move(*fields);
    }
    // A request with no body needs no content type and simply has no fields. An empty body
    // declared as JSON doesn't get here: it was already refused as invalid JSON.
    if (body.empty())
        return RequestFields{};
    return AccountFailure::unsupportedContent();
}

} // namespace server::accounts
