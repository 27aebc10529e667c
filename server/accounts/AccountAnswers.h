#pragma once
// The JSON answers of the account service:
//
//   user     {"userId": "...", "email": "...", "displayName": "...", "emailVerified": false}
//   session  {"user": {...}, "idToken": "...", "refreshToken": "...", "expiresIn": 3600}
//   failure  {"error": {"code": "WrongPassword", "message": "...", "errors": [...]}}
//
// "errors" appears only when a failure gathers several problems, each of
// them a failure object of its own.

#include "server/accounts/AccountFailure.h"
#include "server/accounts/AccountRecord.h"
#include "server/accounts/AccountReply.h"

#include <cstdint>
#include <string>

namespace server::accounts {

class AccountAnswers {
public:
    static AccountReply user(const AccountRecord& account);
    static AccountReply session(const AccountRecord& account, const std::string& idToken,
                                const std::string& refreshToken, std::int64_t expiresIn);
    static AccountReply done();
    static AccountReply failure(const AccountFailure& failure);
};

} // namespace server::accounts
