#pragma once
// What the server keeps about readers: their user record, their survey
// answers and the usage reports (ingredients put on shopping lists, visits
// to the brand's store). Unlike the catalogue these change with requests,
// and they stay across restarts.

#include "api/surveyMap.h"
#include "platform/base/Result.h"
#include "server/ConnectionPool.h"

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

    explicit UserStore(ConnectionPool& pool) : m_pool(pool) {}

    // Creates the user, or updates the details of an existing one; the
    // verification state of an existing user is kept.
    platform::Status saveUser(const User& user);
    platform::Result<std::optional<User>> findUser(const std::string& userid);
    // Deletes the user and their survey; answers whether there was a user.
    platform::Result<bool> deleteUser(const std::string& userid);
    // Marks the user verified. The date is written only the first time;
    // later calls answer the date written then. Nothing for an unknown user.
    platform::Result<std::optional<std::string>> markVerified(const std::string& userid, const std::string& date);

    platform::Result<std::optional<brazzly::surveyMap>> findSurvey(const std::string& userid);
    platform::Status saveSurvey(const brazzly::surveyMap& survey);

    // Counts one addition of a known ingredient item to a shopping list;
    // answers false (and counts nothing) for an item we do not know.
    platform::Result<bool> countIngredientAdded(int item);
    platform::Status countStoreVisit(const std::string& when);

    platform::Result<int> ingredientAddedCount(int item);
    platform::Result<int> storeVisitCount();

private:
    ConnectionPool& m_pool;
};

} // namespace server
