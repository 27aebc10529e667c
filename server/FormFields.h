#pragma once
// The fields of a form body ("a=1&b=two"), kept in the order they were sent
// and with repeated names kept as separate fields ("items[]" comes once per
// ingredient). Parsing is strict: a bad percent escape, a field with no name,
// a NUL byte or text that is not UTF-8 makes the whole body malformed, so a
// handler never sees half-understood input.

#include "platform/base/Result.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

class FormFields {
public:
    struct Field {
        std::string name;
        std::string value;
    };

    static platform::Result<FormFields> parse(std::string_view body);
    // A form with these fields, as if they had been sent in this order.
    static FormFields of(std::vector<Field> fields);

    bool has(std::string_view name) const;
    // The first value sent under the name, or "" when there is none.
    std::string text(std::string_view name) const;
    // The first value as a decimal integer (blanks around it allowed), or
    // nothing when it is missing, not a number or out of range.
    std::optional<int> integer(std::string_view name) const;
    // Every value sent under the name, in order.
    std::vector<std::string> all(std::string_view name) const;
    // Every field name in order, repeats included. For the request log.
    std::vector<std::string> names() const;

    const std::vector<Field>& fields() const { return m_fields; }

    // Decimal integer text to int, with the same rules as integer().
    static std::optional<int> toInteger(std::string_view text);

private:
    const Field* find(std::string_view name) const;

    std::vector<Field> m_fields;
};

} // namespace server
