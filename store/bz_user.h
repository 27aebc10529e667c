#pragma once
// The signed-in user; the table holds zero or one row.

#include <string>

namespace brazzly {

struct bz_user {
    static constexpr const char* tableName = "bz_user";

    std::string userid;        // primary key: the account service's user id
    std::string username;
    std::string email;
    std::string postcode;
    std::string phonenumber;
    int measuring = 0;
    int verified = 0;          // 1 once the address is verified
    std::string verifieddate;  // 12 digits; "000000000000" until known

    template <class Visitor>
    void fields(Visitor& v)
    {
        v.key("userid", userid);
        v("username", username);
        v("email", email);
        v("postcode", postcode);
        v("phonenumber", phonenumber);
        v("measuring", measuring);
        v("verified", verified);
        v("verifieddate", verifieddate);
    }
};

} // namespace brazzly
