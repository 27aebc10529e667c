/*
 * Builds each refusal the account service can give, pairing an HTTP status with a code name and a
 * message. The factories go through one helper that leaves the inner list empty and the waiting
 * time at 0; the few that need more fill it in afterwards. Several refusals share a status and
 * code and differ in their message alone, so a client that goes by the code cannot tell them
 * apart.
 */
#include "server/accounts/AccountFailure.h"

#include <utility>

namespace server::accounts {

namespace {

// The braces fill the struct by position, so this order must match the order of the fields in
// AccountFailure.
AccountFailure make(int status, std::string code, std::string message)
{
    return {status, std::move(code), std::move(message), {}, 0};
}

} // namespace

AccountFailure AccountFailure::malformedRequest(std::string why)
{
    return make(400, "MalformedRequest", "The request could not be read: " + std::move(why));
}

AccountFailure AccountFailure::unsupportedContent()
{
    return make(415, "UnsupportedContentType", "Send a JSON object or a form.");
}

AccountFailure AccountFailure::requestTooLarge()
{
    return make(413, "RequestTooLarge", "The request is too large.");
}

AccountFailure AccountFailure::fieldTooLong(const std::string& field)
{
    return make(400, "FieldTooLong", "The field \"" + field + "\" is too long.");
}

AccountFailure AccountFailure::missingEmail()
{
    return make(400, "MissingEmail", "An e-mail address is needed.");
}

AccountFailure AccountFailure::invalidEmail()
{
    return make(400, "InvalidEmail", "The e-mail address is badly formatted.");
}

AccountFailure AccountFailure::missingPassword()
{
    return make(400, "MissingPassword", "A password is needed.");
}

AccountFailure AccountFailure::weakPassword()
{
    return make(400, "WeakPassword", "The password needs at least 6 characters.");
}

AccountFailure AccountFailure::invalidDisplayName()
{
    return make(400, "InvalidDisplayName", "The display name holds characters that are not allowed.");
}

// Takes the list by value so the problems can be moved out of it.
AccountFailure AccountFailure::several(std::vector<AccountFailure> problems)
{
    // A lone problem is returned as it is, with its own status and code: one MissingEmail stays
    // MissingEmail and gets no InvalidArguments wrapper. An empty list would be wrapped, so
    // callers should pass at least one problem.
    if (problems.size() == 1)
        return std::move(problems.front());
    AccountFailure failure = make(400, "InvalidArguments", "The request has several problems.");
    failure.inner = std::move(problems);
    return failure;
}

AccountFailure AccountFailure::emailAlreadyInUse()
{
    return make(409, "EmailAlreadyInUse", "The e-mail address is already in use by another account.");
}

AccountFailure AccountFailure::userNotFound()
{
    return make(404, "UserNotFound", "There is no account for this e-mail address.");
}

AccountFailure AccountFailure::wrongPassword()
{
    return make(401, "WrongPassword", "The password is invalid.");
}

AccountFailure AccountFailure::userMismatch()
{
    return make(403, "UserMismatch", "The credentials belong to another account.");
}

AccountFailure AccountFailure::tooManyRequests()
{
    return make(429, "TooManyRequests", "Too many failed attempts. Try again in a minute.");
}

// Same status and code as tooManyRequests; the message is the only difference the client receives.
// Like the other 429 answers it keeps a waiting time of 0, so no Retry-After header goes with it.
AccountFailure AccountFailure::slowDown()
{
    return make(429, "TooManyRequests", "Too many failed attempts on this account. Try again later.");
}

AccountFailure AccountFailure::tooManyAtOnce()
{
    return make(429, "TooManyRequests", "Too many requests at once. Try again shortly.");
}

AccountFailure AccountFailure::tooManySignUps()
{
    return make(429, "TooManyRequests", "Too many new accounts from this address. Try again later.");
}

AccountFailure AccountFailure::tooManyMails()
{
    return make(429, "TooManyRequests", "Too many mails asked for. Try again later.");
}

AccountFailure AccountFailure::invalidToken()
{
    return make(401, "InvalidToken", "The session is not valid or has expired. Sign in again.");
}

AccountFailure AccountFailure::requiresRecentLogin()
{
    return make(403, "RequiresRecentLogin", "Sign in again before doing this.");
}

AccountFailure AccountFailure::serviceBusy()
{
    return make(503, "ServiceBusy", "The service is busy. Try again shortly.");
}

// Shares status 503 with serviceBusy but has its own code, and it is the one factory that sets a
// waiting time. A value of 0 or less leaves the header out of the answer.
AccountFailure AccountFailure::unavailable(int retryAfterSeconds)
{
    AccountFailure failure = make(503, "ServiceUnavailable", "The service is unavailable for a moment. Try again shortly.");
    failure.retryAfterSeconds = retryAfterSeconds;
    return failure;
}

AccountFailure AccountFailure::internalError()
{
    return make(500, "InternalError", "The service could not finish the request.");
}

AccountFailure AccountFailure::notFound()
{
    return make(404, "NotFound", "There is no such operation.");
}

AccountFailure AccountFailure::methodNotAllowed()
{
    return make(405, "MethodNotAllowed", "The operation does not take this method.");
}

} // namespace server::accounts
