#pragma once
// The named text fields of a request body, read from a JSON object
// ("application/json") or a form ("application/x-www-form-urlencoded").
// Both carry the same field names; the app's HTTP client sends forms, other
// clients may send JSON.
//
// Reading is strict: invalid JSON, a JSON value that is not an object, a
// field that is not a text (null counts as absent), a bad percent escape in
// a form, or any other content type is refused as a whole, so an operation
// never runs on half-understood input.

#include "server/accounts/AccountFailure.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace server::accounts {

class RequestFields {
public:
    static constexpr std::size_t largestBody = 16 * 1024;

    // The fields, or the failure to answer with.
    static std::variant<RequestFields, AccountFailure> parse(std::string_view contentType, std::string_view body);

    // Form text alone ("a=1&b=two"), for the pages' forms.
    static std::optional<RequestFields> parseForm(std::string_view body);

    bool has(const std::string& name) const { return m_fields.count(name) != 0; }
    // The field's text, or "" when it was not sent.
    std::string text(const std::string& name) const;

private:
    static std::variant<RequestFields, AccountFailure> parseJson(std::string_view body);

    // The first value wins when a form repeats a name.
    std::map<std::string, std::string> m_fields;
};

} // namespace server::accounts
