#pragma once
// One name/value pair of a form. Forms keep their fields in order and may
// repeat a name, as list fields such as "items[]" do.

#include <string>

namespace platform {

struct FormField {
    std::string name;
    std::string value;

    bool operator==(const FormField&) const = default;
};

} // namespace platform
