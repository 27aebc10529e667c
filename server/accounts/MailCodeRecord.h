#pragma once
// The code of one mailed link (verification or password reset), stored as
// a digest, with the account it acts on and when it stops working.

#include <cstdint>
#include <string>

namespace server::accounts {

struct MailCodeRecord {
    static constexpr const char* tableName = "mail_codes";

    std::string codeDigest;
    std::int64_t accountId = 0;
    std::string kind;
    std::int64_t expiresAt = 0;

    static constexpr const char* verifyKind = "verify";
    static constexpr const char* resetKind = "reset";

    template <class Visitor>
    void fields(Visitor& v)
    {
        v.key("code_digest", codeDigest);
        v("account_id", accountId);
        v("kind", kind);
        v("expires_at", expiresAt);
    }
};

} // namespace server::accounts
