#pragma once
// One signed-in session: a short-lived ID token and the refresh token that
// renews it, both stored as digests only. `authTime` is when the password
// was last checked for this session (sign-in or re-authentication);
// deletion asks for it to be recent.
//
// When the refresh token is replaced, the one before it keeps working once
// more until `previousRefreshUntil`: an app killed after the service
// answered a renewal, but before it kept the new token, comes back with the
// old one and is not signed out.

#include <cstdint>
#include <string>

namespace server::accounts {

struct SessionRecord {
    static constexpr const char* tableName = "sessions";

    std::int64_t id = 0;
    std::int64_t accountId = 0;
    std::string idTokenDigest;
    std::int64_t idExpiresAt = 0;
    std::string refreshTokenDigest;
    std::int64_t refreshExpiresAt = 0;
    std::int64_t authTime = 0;
    std::string previousRefreshDigest;
    std::int64_t previousRefreshUntil = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v.key("id", id);
        v("account_id", accountId);
        v("id_token_digest", idTokenDigest);
        v("id_expires_at", idExpiresAt);
        v("refresh_token_digest", refreshTokenDigest);
        v("refresh_expires_at", refreshExpiresAt);
        v("auth_time", authTime);
        v("previous_refresh_digest", previousRefreshDigest);
        v("previous_refresh_until", previousRefreshUntil);
    }
};

} // namespace server::accounts
