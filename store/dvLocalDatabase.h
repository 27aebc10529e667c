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
#include "platform/runtime/WeakRef.h"
#include "platform/sqlite/RecordStore.h"
#include "platform/sqlite/SqliteTransaction.h"
#include "store/bz_favs.h"
#include "store/bz_shopping.h"
#include "store/bz_shopping_plural.h"
#include "store/bz_tocook.h"
#include "store/bz_user.h"

#include <functional>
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
    // exactly one row counts as nobody signed in. AddUser says whether the
    // row was stored; only then is the user taken in.
    bool AddUser(std::string userid, std::string un, std::string e, std::string pc, std::string pn, int m, int v,
                 std::string vd);
    void DeleteUser();
    int GetNumberUsers();
    bool CheckVerfiedEmail();
    std::string GetUserID();
    std::string GetUserEmail();
    void UpdateVerifiedEmail();
    void UpdateVerifiedDate(std::string vd, bool forceupdate);

    // Shopping list. A row belongs to one ingredient of one recipe (the pair
    // item, recipeid) or is a typed item; adding the same pair again adds to
    // the row's quantity. `id` -99999999 asks for the next row number.
    void InsertShoppingRecord(int item, int recipeid, float value, std::string type, std::string optional,
                              std::string name, std::string plural, std::string category, int id, int state);
    // The answer to the doubling question: true adds the open recipe's
    // ingredients once more.
    void InsertItems(bool result);
    // Hands one category's rows, in row-number order, to the shopping panel.
    void getShoppingRecord(std::string _category);
    // Sets the state (and the quantity, unless value is -1) of the one row of
    // this recipe and item; false, changing nothing, unless exactly one.
    bool updateShoppingRecord(int recipeid, int item, int state, float value);
    // Deletes the rows of this recipe and item; their plural rows stay.
    void deleteShoppingRecord(int recipeid, int item);
    void deleteAllShoppingRecords();
    // The highest row number plus 1; 1 for an empty list.
    int getMaxShoppingLIST();
    // Whatever the rows' states.
    bool DoesShoppingHaveRecipe(int recipeid);
    // The app's category list rebuilt from the stored rows.
    void getAllShoppingCategories();
    // The categories the stored rows name, in the order of their first row;
    // rows without one are left to "Other".
    std::vector<std::string> storedShoppingCategories();

    // Favourites and meal planner: one row per recipe, keyed by its server
    // id. A recipe is in a list when a select by its id finds exactly one row.
    bool doesFavExist(int id);
    // Refuses a favourite that exists already, with an alert either way.
    void InsertFavRecord(int id, std::string n, std::string im);
    // Fills the favourites panel from the table.
    void createFavRecords();
    void deleteFavRecord(int id);
    bool doesToCookExist(int id);
    // Also puts the recipe's ingredients on the shopping list, or offers to
    // double them when the list holds the recipe already.
    void InsertToCookRecord(int id, std::string n, std::string im, bool showmessage);
    // Fills the meal-planner panel from the table.
    void createToCookRecords();
    void deleteToCookRecord(int id);

    // Several operations written as one, for as long as the object lives:
    // at its end all of them are kept, or, when one failed, none. Adding a
    // recipe's ingredients runs in one, and so is written once, not once
    // per ingredient. A batch begun inside another joins it.
    class WriteBatch {
    public:
        explicit WriteBatch(dvLocalDatabase* store);
        ~WriteBatch();
        WriteBatch(const WriteBatch&) = delete;
        WriteBatch& operator=(const WriteBatch&) = delete;

    private:
        // Set only for the batch that began the transaction.
        platform::WeakRef<dvLocalDatabase> m_store;
    };

private:
    // Runs the statements of one operation in one transaction: a failure
    // leaves every table as it was and writes a debug line naming `what`.
    // Whether it was written.
    bool writeAtomically(const std::string& what, const std::function<platform::Status()>& write);
    // Reads the user table into bz_users; the single user when there is
    // exactly one row.
    bz_user* readSingleUser();
    // Adds to the quantity of a row already on the list and renews its plural.
    platform::Status mergeShoppingRecord(bz_shopping& row, float value, std::string plural);
    // Writes the plural row of a shopping row, replacing one left behind.
    platform::Status writeShoppingPlural(bz_shopping_plural plural);
    // The meal planner's question when the recipe is on the shopping list
    // already; the answer goes to InsertItems.
    void askToDoubleTheRecipe();
    void showAlert(std::string title, std::string message);
    void log(const std::string& message) const;

    // The open batch's transaction, and whether a write inside it failed.
    std::optional<platform::SqliteTransaction> m_batch;
    bool m_batchFailed = false;
};

} // namespace brazzly
