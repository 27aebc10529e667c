#pragma once
// An answer of the account service, read: either its JSON object, or the
// errors it reported (flattened), or one error without a service code when
// there was no usable answer at all.

#include "platform/auth/AuthError.h"
#include "platform/auth/AuthSession.h"
#include "platform/auth/AuthUser.h"
#include "platform/net/HttpResult.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct AuthAnswer {
    bool ok = false;
    nlohmann::json json;
    std::vector<AuthError> errors;

    bool hasErrorCode(const std::string& code) const;

    static AuthAnswer read(const HttpResult& result);
    static AuthAnswer failure(std::string code, std::string message);
    // The "user" object of the answer, when it has a usable one.
    std::optional<AuthUser> user() const;
    // The session tokens of the answer; expiry on the client's clock.
    std::optional<AuthSession> session(double now) const;

    // Every error of an "error" object: one with an "errors" list stands
    // for the errors in it, at any depth.
    static void flatten(const nlohmann::json& error, std::vector<AuthError>& into);
};

} // namespace platform
