#pragma once
// How an account request ended:
//   cancelled  the request was given up (its client went away) and had no
//              effect that anyone waited for; no errors;
//   failed     the service refused it or could not be reached; `errors`
//              holds one entry per problem, nested errors flattened;
//   completed  it did what it was asked.
// A few requests also give a value: getIdToken the token, checkDependencies
// the status (see DependencyStatus.h).

#include "platform/auth/AuthError.h"

#include <string>
#include <vector>

namespace platform {

enum class AuthOutcome { cancelled, failed, completed };

struct AuthResult {
    AuthOutcome outcome = AuthOutcome::cancelled;
    std::vector<AuthError> errors;
    // getIdToken only. Never log it.
    std::string idToken;
    // checkDependencies only.
    int dependencyStatus = -1;

    bool isCancelled() const { return outcome == AuthOutcome::cancelled; }
    bool isFailed() const { return outcome == AuthOutcome::failed; }
    bool isCompleted() const { return outcome == AuthOutcome::completed; }
    // Whether some error carries this code name.
    bool hasErrorCode(const std::string& code) const
    {
        for (const AuthError& error : errors)
            if (error.code == code)
                return true;
        return false;
    }

    static AuthResult cancelled() { return {}; }
    static AuthResult completed() { return {AuthOutcome::completed, {}, {}, -1}; }
    static AuthResult failed(std::vector<AuthError> errors) { return {AuthOutcome::failed, std::move(errors), {}, -1}; }
};

} // namespace platform
