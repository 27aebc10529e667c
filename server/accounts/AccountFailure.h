#pragma once
// A refused account request: the HTTP status, the error code name the
// client shows its user by, a short message, and for a request with several
// problems the list of them (the client flattens the list).
//
// The code names are the contract with the app; the messages are only for
// people reading answers by hand and never say how close a password was.

#include <string>
#include <vector>

namespace server::accounts {

struct AccountFailure {
    int status = 400;
    std::string code;
    std::string message;
    std::vector<AccountFailure> inner;
    // Sent as Retry-After when above 0.
    int retryAfterSeconds = 0;

    // Input.
    static AccountFailure malformedRequest(std::string why);
    static AccountFailure unsupportedContent();
    static AccountFailure requestTooLarge();
    static AccountFailure fieldTooLong(const std::string& field);
    static AccountFailure missingEmail();
    static AccountFailure invalidEmail();
    static AccountFailure missingPassword();
    static AccountFailure weakPassword();
    static AccountFailure invalidDisplayName();
    static AccountFailure several(std::vector<AccountFailure> problems);

    // Accounts and credentials.
    static AccountFailure emailAlreadyInUse();
    static AccountFailure userNotFound();
    static AccountFailure wrongPassword();
    static AccountFailure userMismatch();
    // Too many failed sign-ins from this address for the account.
    static AccountFailure tooManyRequests();
    // Too many failed sign-ins for the account from everywhere; the wait
    // grows with each one.
    static AccountFailure slowDown();
    // This address (or account) has as many password checks waiting as it
    // may.
    static AccountFailure tooManyAtOnce();
    // This address has made as many accounts as it may for now.
    static AccountFailure tooManySignUps();
    // As many mails of this kind as may go have gone.
    static AccountFailure tooManyMails();
    static AccountFailure invalidToken();
    static AccountFailure requiresRecentLogin();

    // The service itself.
    static AccountFailure serviceBusy();
    // The database is away for now (or every connection to it is busy).
    static AccountFailure unavailable(int retryAfterSeconds);
    static AccountFailure internalError();
    static AccountFailure notFound();
    static AccountFailure methodNotAllowed();
};

} // namespace server::accounts
