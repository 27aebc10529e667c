#pragma once
// The app's local store of user data: one SQLite file with the signed-in
// user, favourites, the meal planner and the shopping list. All operations
// run on the main thread and return when their statement has run. SQL
// errors are not shown to the user: the operation's effect is simply
// missing, and a debug line says why.
//
// Every value reaches SQLite as a bound parameter, never spliced into the
// statement text.

#include "platform/runtime/Component.h"
#include "platform/sqlite/RecordStore.h"
#include "store/bz_favs.h"
#include "store/bz_shopping.h"
#include "store/bz_shopping_plural.h"
#include "store/bz_tocook.h"
#include "store/bz_user.h"

#include <optional>
#include <string>
#include <vector>

namespace brazzly {

class dvLocalDatabase : public platform::Component {
public:
    // The record store on the open database; none when the file could not
    // be opened or replaced (every operation then does nothing).
    std::optional<platform::RecordStore> dynamicDB;
    static dvLocalDatabase* instance;
    // Results of the last select on each table.
    std::vector<bz_favs> favslist;
    std::vector<bz_tocook> tocooklist;
    std::vector<bz_shopping> shoppinglist;
    std::vector<bz_shopping_plural> shoppinglistplural;
    std::vector<bz_user> bz_users;

    ~dvLocalDatabase() override;

    // Creation step: registers the instance and opens the database, copying
    // the prepared empty one in place first when needed.
    void awake() override;
    void onDestroy() override;

    // The user record. The table holds zero or one row; anything but
    // exactly one row counts as nobody signed in.
    void AddUser(std::string userid, std::string un, std::string e, std::string pc, std::string pn, int m, int v,
                 std::string vd);
    void DeleteUser();
    int GetNumberUsers();
    bool CheckVerfiedEmail();
    std::string GetUserID();
    std::string GetUserEmail();
    void UpdateVerifiedEmail();
    void UpdateVerifiedDate(std::string vd, bool forceupdate);

    // Shopping list: the app's category list rebuilt from the stored rows.
    void getAllShoppingCategories();

    // Favourites and meal planner.
    void InsertFavRecord(int id, std::string n, std::string im);
    void InsertToCookRecord(int id, std::string n, std::string im, bool showmessage);

private:
    // Reads the user table into bz_users; the single user when there is
    // exactly one row.
    bz_user* readSingleUser();
    void log(const std::string& message) const;
};

} // namespace brazzly
