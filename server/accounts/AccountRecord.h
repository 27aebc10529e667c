#pragma once
// One account as the service stores it. `emailKey` is the address as it is
// compared (see AccountFieldRules::emailKey); `email` is kept as typed.

#include <cstdint>
#include <string>

namespace server::accounts {

struct AccountRecord {
    static constexpr const char* tableName = "accounts";

    std::int64_t id = 0;
    std::string userId;
    std::string email;
    std::string emailKey;
    std::string passwordHash;
    std::string displayName;
    int emailVerified = 0;
    std::int64_t createdAt = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v.key("id", id);
        v("user_id", userId);
        v("email", email);
        v("email_key", emailKey);
        v("password_hash", passwordHash);
        v("display_name", displayName);
        v("email_verified", emailVerified);
        v("created_at", createdAt);
    }
};

} // namespace server::accounts
