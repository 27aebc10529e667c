#pragma once
// The JSON operations of the account service, one per route (see
// README.md for the fields each takes and what it answers). Each takes the
// request's fields and its source (SourceAddress::keyOf the peer), which
// the limits count by. Each runs on the HTTP server's thread that received
// it; the parts they share are thread-safe.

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

    AccountReply signUp(const RequestFields& fields, const std::string& source);
    AccountReply signIn(const RequestFields& fields, const std::string& source);
    AccountReply refresh(const RequestFields& fields, const std::string& source);
    AccountReply signOut(const RequestFields& fields, const std::string& source);
    AccountReply getUser(const RequestFields& fields, const std::string& source);
    AccountReply updateProfile(const RequestFields& fields, const std::string& source);
    AccountReply sendVerification(const RequestFields& fields, const std::string& source);
    AccountReply reauthenticate(const RequestFields& fields, const std::string& source);
    AccountReply deleteAccount(const RequestFields& fields, const std::string& source);
    AccountReply sendPasswordReset(const RequestFields& fields, const std::string& source);

private:
    struct SignedIn {
        SessionRecord session;
        AccountRecord account;
    };
    template <class T>
    using Outcome = std::variant<T, AccountFailure>;

    Outcome<AccountRecord> accountForEmail(const std::string& email);
    Outcome<SignedIn> signedIn(const RequestFields& fields, std::int64_t now);
    // Checks the password under the sign-in limits and the hashing gate.
    // Without an account (nullptr) the check costs the same and fails as
    // UserNotFound.
    std::optional<AccountFailure> checkPassword(const AccountRecord* account, const std::string& email,
                                                const std::string& password, std::int64_t now,
                                                const std::string& source);
    Outcome<AccountRecord> createAccount(const std::string& email, const std::string& password,
                                         const std::string& source, std::int64_t now);
    Outcome<std::string> hashPassword(const std::string& password, const std::string& email,
                                      const std::string& source);
    // Nothing when another mail of this kind may go out now; the refusal
    // (logged) when not.
    std::optional<AccountFailure> mayMail(const char* kind, const std::string& email, const std::string& source,
                                          std::int64_t now, const std::string& who);
    AccountReply newSession(const AccountRecord& account, std::int64_t now);
    AccountReply renewSession(SessionRecord session, const AccountRecord& account, std::int64_t now,
                              std::int64_t authTime);
    std::optional<AccountFailure> mailLink(const AccountRecord& account, const char* kind, std::int64_t now);
    AccountFailure storeFailure(const platform::Error& error);

    AccountServiceParts& m_parts;
};

} // namespace server::accounts
