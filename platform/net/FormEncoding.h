#pragma once
// The standard HTML form encoding (application/x-www-form-urlencoded):
// UTF-8 bytes, letters, digits and "*-._" kept, space as "+", every other
// byte as %XX, fields as name=value joined with "&".

#include "platform/net/FormField.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class FormEncoding {
public:
    static constexpr std::string_view contentType = "application/x-www-form-urlencoded";

    static std::string encode(const std::vector<FormField>& fields);
    static std::string encodeComponent(std::string_view text);
};

} // namespace platform
