#pragma once
// The verification date the server answers to "/updateUserVerified.php":
// twelve digits, year (4), month, day, hour and minute (2 each), a real
// date and time of day. Anything else is not one and is not stored.

#include <string_view>

namespace brazzly {

class VerificationDate {
public:
    static bool isValid(std::string_view text);
};

} // namespace brazzly
