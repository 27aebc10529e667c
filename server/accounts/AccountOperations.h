#pragma once
// The JSON operations of the account service, one per route (see
// README.md for the fields each takes and what it answers). Each runs on
// the HTTP server's thread that received it; the parts they share are
// thread-safe.

#include "server/accounts/AccountFailure.h"
#include "server/accounts/AccountReply.h"
#include "server/accounts/AccountServiceParts.h"
#include "server/accounts/RequestFields.h"

#include <optional>
#include <string>
#include <variant>

namespace server::accounts {

class AccountOperations {
public:
    explicit AccountOperations(AccountServiceParts& parts) : m_parts(parts) {}

    AccountReply signUp(const RequestFields& fields);
    AccountReply signIn(const RequestFields& fields);
    AccountReply refresh(const RequestFields& fields);
    AccountReply getUser(const RequestFields& fields);
    AccountReply updateProfile(const RequestFields& fields);
    AccountReply sendVerification(const RequestFields& fields);
    AccountReply reauthenticate(const RequestFields& fields);
    AccountReply deleteAccount(const RequestFields& fields);
    AccountReply sendPasswordReset(const RequestFields& fields);

private:
    struct SignedIn {
        SessionRecord session;
        AccountRecord account;
    };
    template <class T>
    using Outcome = std::variant<T, AccountFailure>;

    Outcome<AccountRecord> accountForEmail(const std::string& email);
    Outcome<SignedIn> signedIn(const RequestFields& fields, std::int64_t now);
    // Checks the password against the account under the sign-in limit.
    std::optional<AccountFailure> checkPassword(const AccountRecord& account, const std::string& password,
                                                std::int64_t now);
    Outcome<std::string> hashPassword(const std::string& password);
    AccountReply newSession(const AccountRecord& account, std::int64_t now);
    AccountReply renewSession(SessionRecord session, const AccountRecord& account, std::int64_t now,
                              std::int64_t authTime);
    std::optional<AccountFailure> mailLink(const AccountRecord& account, const char* kind, std::int64_t now);
    AccountFailure storeFailure(const platform::Error& error);

    AccountServiceParts& m_parts;
};

} // namespace server::accounts
