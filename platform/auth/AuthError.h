#pragma once
// One error of a failed account request. `code` is the service's error
// code name ("EmailAlreadyInUse", "UserNotFound", "InvalidEmail",
// "WrongPassword", "MissingEmail", ...); it is empty for errors that carry
// no service code: no connection, an answer that could not be read.

#include <string>

namespace platform {

struct AuthError {
    std::string code;
    std::string message;

    bool hasServiceCode() const { return !code.empty(); }
    bool operator==(const AuthError&) const = default;
};

} // namespace platform
