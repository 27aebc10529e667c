#pragma once
// The server's record of a user.

#include <string>

namespace brazzly {

struct appUser {
    std::string username;
    std::string postcode;
    std::string phonenumber;
    int measuring = 0;
    int verified = 0;          // not 0: the address is verified
    std::string verifieddate;  // "000000000000" while not known

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("username", username);
        v("postcode", postcode);
        v("phonenumber", phonenumber);
        v("measuring", measuring);
        v("verified", verified);
        v("verifieddate", verifieddate);
    }
};

} // namespace brazzly
