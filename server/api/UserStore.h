#pragma once
// What the server keeps about readers: their user record, their survey
// answers and the usage reports (ingredients put on shopping lists, visits
// to the brand's store). Unlike the catalogue these change with requests,
// and they stay across restarts. SqliteUserStore keeps them in the
// server's SQLite file, PostgresUserStore in a shared PostgreSQL database,
// where several instances write at once: every write is one statement.

#include "api/surveyMap.h"
#include "platform/base/Result.h"

#include <optional>
#include <string>

namespace server {

class UserStore {
public:
    // The stored user: the fields of the app's user record (api/appUser.h)
    // and also the id and the address, which the app never reads back.
    struct User {
        std::string userid;
        std::string username;
        std::string email;
        std::string postcode;
        std::string phonenumber;
        int measuring = 0;
        int verified = 0;
        std::string verifieddate = unknownDate;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("userid", userid);
            v("username", username);
            v("email", email);
            v("postcode", postcode);
            v("phonenumber", phonenumber);
            v("measuring", measuring);
            v("verified", verified);
            v("verifieddate", verifieddate);
        }
    };

    // The verification date of a user whose address is not verified yet.
    static constexpr const char* unknownDate = "000000000000";

    virtual ~UserStore() = default;

    // Creates the user, or updates the details of an existing one; the
    // verification state of an existing user is kept.
    virtual platform::Status saveUser(const User& user) = 0;
    virtual platform::Result<std::optional<User>> findUser(const std::string& userid) = 0;
    // Deletes the user and their survey; answers whether there was a user.
    virtual platform::Result<bool> deleteUser(const std::string& userid) = 0;
    // Marks the user verified. The date is written only the first time;
    // later calls answer the date written then. Nothing for an unknown user.
    virtual platform::Result<std::optional<std::string>> markVerified(const std::string& userid, const std::string& date) = 0;

    virtual platform::Result<std::optional<brazzly::surveyMap>> findSurvey(const std::string& userid) = 0;
    virtual platform::Status saveSurvey(const brazzly::surveyMap& survey) = 0;

    // Counts one addition of a known ingredient item to a shopping list;
    // answers false (and counts nothing) for an item we do not know.
    virtual platform::Result<bool> countIngredientAdded(int item) = 0;
    virtual platform::Status countStoreVisit(const std::string& when) = 0;

    virtual platform::Result<int> ingredientAddedCount(int item) = 0;
    virtual platform::Result<int> storeVisitCount() = 0;
};

} // namespace server
