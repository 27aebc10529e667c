#include "store/dvLocalDatabase.h"

#include "api/dvDatabseManager.h"
#include "app/AppContext.h"
#include "app/dinevoManager.h"
#include "browse/dvPanelRecipeDetails.h"
#include "lists/dvPanelFavs.h"
#include "lists/dvPanelShopping.h"
#include "lists/dvPanelToCook.h"
#include "platform/dialogs/DialogService.h"
#include "platform/files/Files.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/runtime/LogPrefix.h"
#include "platform/sqlite/SqliteTransaction.h"
#include "store/LocalDatabaseFile.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace brazzly {

// Set by awake and cleared by onDestroy or the destructor. A callback that may run late looks the
// store up here instead of keeping a pointer to it.
dvLocalDatabase* dvLocalDatabase::instance = nullptr;

namespace {

const platform::LogPrefix logPrefix("dvLocalDatabase", 30, 30);
const char* const unknownDate = "000000000000";

// The favourites and the meal planner keep the same three columns; these
// serve both tables.

// Runs one select on a kept-recipes table into its in-memory list; the list
// is left empty when the select fails.
template <class Record, class... Values>
platform::Status readKept(std::optional<platform::RecordStore>& db, std::vector<Record>& into, std::string_view sql,
                          const Values&... values)
{
    // Cleared before anything can fail, so callers that ignore the status and look only at the
    // list see no rows rather than those of an earlier select.
    into.clear();
    if (!db)
        return platform::makeError("no database");
    auto rows = db->select<Record>(sql, values...);
    if (!rows) {
        logPrefix.write(std::string("reading ") + Record::tableName + " failed: " + rows.errorText());
        return rows.error();
    }
    into = std::move(rows).value();
    return platform::Status::success();
}

// Whether the row was written.
template <class Record>
bool storeKept(std::optional<platform::RecordStore>& db, const Record& row)
{
    if (!db)
        return false;
    auto inserted = db->insert(row);
    if (!inserted)
        logPrefix.write(std::string("storing in ") + Record::tableName + " failed: " + inserted.errorText());
    return static_cast<bool>(inserted);
}

// Needs an open database. The callers meet this by finding the row first with doesFavExist or
// doesToCookExist, which are false without one.
template <class Record>
void removeKept(std::optional<platform::RecordStore>& db, const Record& row)
{
    auto removed = db->remove(row);
    if (!removed)
        logPrefix.write(std::string("deleting from ") + Record::tableName + " failed: " + removed.errorText());
}

// Hands the rows read to their panel: the count first, then one cell each.
template <class Record, class Panel>
void listKept(const std::vector<Record>& rows, Panel* panel, const char* heading)
{
    if (!panel) {
        logPrefix.write(std::string("no panel to list ") + Record::tableName + " in");
        return;
    }
    // An empty list still reports its count of 0, though no cell follows.
    panel->ShowInfoTXT(static_cast<int>(rows.size()));
    for (const Record& row : rows)
        panel->setupCell(-1, -1, row.id, row.name, row.image, 0, 0, 0, false);
    // The rows come from the local file, so they are listed even while connectionerror is set;
    // DatabaseError is called after them with the list's heading.
    if (dinevoManager::instance && dinevoManager::instance->connectionerror && dvDatabseManager::instance)
        dvDatabseManager::instance->DatabaseError(heading);
}

} // namespace

dvLocalDatabase::~dvLocalDatabase()
{
    // Another store may have registered itself since; its pointer is then left alone.
    if (instance == this)
        instance = nullptr;
}

void dvLocalDatabase::awake()
{
    instance = this;
    AppContext& context = AppContext::current();
    const Settings& settings = context.settings();
    auto path = platform::joinPath(context.dataFolderPath(), settings.databaseFile);
    auto prepared = settings.preparedDatabase.empty() ? LocalDatabaseFile::builtPreparedDatabase()
                                                      : settings.preparedDatabase;
    auto opened = LocalDatabaseFile::open(path, prepared, [this](const std::string& line) { log(line); });
    if (!opened) {
        log("cannot open the local database: " + opened.errorText());
        return;
    }
    dynamicDB.emplace(std::move(opened).value());
}

void dvLocalDatabase::onDestroy()
{
    if (instance == this)
        instance = nullptr;
}

void dvLocalDatabase::log(const std::string& message) const
{
    logPrefix.write(message);
}

// Runs write in a nested transaction and keeps its changes only if both it and the commit succeed.
// Without a database it returns false and never calls write, so the callbacks use dynamicDB
// without checking it. A callback reports failure through its status, and whatever it did before
// that is undone.
bool dvLocalDatabase::writeAtomically(const std::string& what, const std::function<platform::Status()>& write)
{
    if (!dynamicDB)
        return false;
    // Nested inside an open batch, so that the batch too is all or nothing.
    auto transaction = platform::SqliteTransaction::beginNested(dynamicDB->database());
    // When the transaction cannot be started, write is not run and the starting error takes the
    // place of its status.
    platform::Status status = transaction ? write() : platform::Status(transaction.error());
    if (status)
        status = transaction->commit();
    if (status)
        return true;
    // The transaction rolls back as it goes out of scope.
    log(what + " failed; nothing was changed: " + status.errorText());
    // Inside a batch, undoing this one write is not enough: the flag makes the batch's destructor
    // roll back the writes that went well too.
    if (m_batch)
        m_batchFailed = true;
    return false;
}

// Holds a transaction open for as long as this object lives. Only the batch that opened it gets
// m_store: with a batch B made inside a batch A, the end of B does nothing and the end of A
// settles the writes of both.
dvLocalDatabase::WriteBatch::WriteBatch(dvLocalDatabase* store)
{
    if (!store || !store->dynamicDB || store->m_batch)
        return; // without a store nothing is written; inside a batch, this joins it
    auto transaction = platform::SqliteTransaction::begin(store->dynamicDB->database());
    if (!transaction) {
        store->log("starting a batch of writes failed: " + transaction.errorText());
        return;
    }
    store->m_batch.emplace(std::move(transaction).value());
    // A failure left over from an earlier batch would otherwise roll this one back.
    store->m_batchFailed = false;
    // A weak reference, so the destructor can tell when the store went away before the batch did.
    m_store = platform::WeakRef<dvLocalDatabase>(*store);
}

dvLocalDatabase::WriteBatch::~WriteBatch()
{
    // Null for a batch that joined another, could not start or outlived its store; there is
    // nothing to settle then.
    dvLocalDatabase* store = m_store.get();
    if (!store || !store->m_batch)
        return;
    // Taken out of the store first, so m_batch is empty again and a new batch can start whichever
    // way this one ends.
    platform::SqliteTransaction transaction = std::move(*store->m_batch);
    store->m_batch.reset();
    // If the fourth of ten insertions failed, the nine good ones are rolled back here with it.
    if (store->m_batchFailed) {
        (void)transaction.rollback();
        store->log("a write of the batch failed; none of it was kept");
        return;
    }
    if (auto committed = transaction.commit(); !committed)
        store->log("keeping a batch of writes failed; none of it was kept: " + committed.errorText());
}

// Reads the table afresh at every call and returns a pointer into bz_users, which the next call
// makes invalid. The result is null without a database, after a failed select, and when the table
// holds no row or more than one. A non-null result therefore also means that dynamicDB is set.
bz_user* dvLocalDatabase::readSingleUser()
{
    bz_users.clear();
    if (!dynamicDB)
        return nullptr;
    auto rows = dynamicDB->select<bz_user>("Select * from bz_user");
    if (!rows) {
        log("reading the user table failed: " + rows.errorText());
        return nullptr;
    }
    bz_users = std::move(rows).value();
    return bz_users.size() == 1 ? &bz_users.front() : nullptr;
}

bool dvLocalDatabase::AddUser(std::string userid, std::string un, std::string e, std::string pc, std::string pn,
                              int m, int v, std::string vd)
{
    // Both or neither: a failed insert must not leave the table empty, or
    // the next start would ask a signed-in user to sign up.
    bz_user user{std::move(userid), std::move(un), std::move(e), std::move(pc), std::move(pn), m, v, std::move(vd)};
    const bool stored = writeAtomically("storing the user", [&] {
        if (auto removed = dynamicDB->removeAll<bz_user>(); !removed)
            return removed;
        return dynamicDB->insert(user);
    });
    // A user whose row was not kept is not signed in: the next start would
    // not know them.
    if (!stored)
        return false;

    dinevoManager* manager = dinevoManager::instance;
    if (!manager)
        return true;
    if (manager->_onboard)
        manager->ExitOnBoarding();
    manager->addSearch();
    manager->ClearAvtivePanels();
    return true;
}

// One statement, so it needs no writeAtomically. bz_users keeps its old content until
// readSingleUser next clears it.
void dvLocalDatabase::DeleteUser()
{
    if (!dynamicDB)
        return;
    auto removed = dynamicDB->removeAll<bz_user>();
    if (!removed)
        log("deleting the user failed: " + removed.errorText());
}

// Counts the rows readSingleUser loaded and ignores its pointer, which would be null for two rows
// as well as for none. A failed read counts as 0.
int dvLocalDatabase::GetNumberUsers()
{
    readSingleUser();
    return static_cast<int>(bz_users.size());
}

bool dvLocalDatabase::CheckVerfiedEmail()
{
    bz_user* user = readSingleUser();
    return user && user->verified != 0;
}

std::string dvLocalDatabase::GetUserID()
{
    bz_user* user = readSingleUser();
    return user ? user->userid : std::string();
}

// Without a single user the result is the text "UNKNOWN", not an empty string as in GetUserID, so
// a caller has to compare against that text.
std::string dvLocalDatabase::GetUserEmail()
{
    bz_user* user = readSingleUser();
    return user ? user->email : std::string("UNKNOWN");
}

void dvLocalDatabase::UpdateVerifiedEmail()
{
    bz_user* user = readSingleUser();
    // Once the mark is stored, later calls stop here and do not start the server update again.
    if (!user || user->verified != 0)
        return;
    user->verified = 1;
    auto updated = dynamicDB->update(*user);
    if (!updated)
        log("marking the user verified failed: " + updated.errorText());
    if (dvDatabseManager::instance)
        startSequence(dvDatabseManager::instance->UpdateUserVerfied(user->userid, "/updateUserVerified.php"));
    if (dinevoManager::instance)
        dinevoManager::instance->addSearch();
}

void dvLocalDatabase::UpdateVerifiedDate(std::string vd, bool forceupdate)
{
    bz_user* user = readSingleUser();
    if (!user)
        return;
    // Only the twelve zeros are replaced freely; a known date stays unless forceupdate is set.
    if (user->verifieddate != unknownDate && !forceupdate)
        return;
    user->verifieddate = std::move(vd);
    auto updated = dynamicDB->update(*user);
    if (!updated)
        log("storing the verification date failed: " + updated.errorText());

    // Keys of an earlier app of the same maker; they go once a date is known.
    platform::PreferencesStore& preferences = AppContext::current().preferences();
    preferences.deleteKey("_qzvemail");
    preferences.deleteKey("_qzvsecret");
    auto saved = preferences.save();
    if (!saved)
        log("saving the preferences failed: " + saved.errorText());
}

// --- Shopping list ------------------------------------------------------------------------

namespace {

// Asks the store for the next free row number.
constexpr int nextShoppingId = -99999999;

// A category of nothing but spaces (as SQLite's trim() sees it) names none.
bool blankCategory(const std::string& category)
{
    return category.find_first_not_of(' ') == std::string::npos;
}

} // namespace

// Adds a row for an ingredient or, when this item of this recipe already has one, raises that
// row's quantity. In the second case type, optional, name, category, id and state are ignored and
// only value and plural are used.
void dvLocalDatabase::InsertShoppingRecord(int item, int recipeid, float value, std::string type,
                                           std::string optional, std::string name, std::string plural,
                                           std::string category, int id, int state)
{
    // The row and its plural go in together, or neither does.
    writeAtomically("adding item " + std::to_string(item) + " of recipe " + std::to_string(recipeid), [&] {
        auto read = readKept(dynamicDB, shoppinglist, "Select * from bz_shopping WHERE item = ? AND recipeid = ?",
                             item, recipeid);
        if (!read)
            return read;
        // With several matches there is no telling which row to raise, so nothing is changed.
        // Returning success keeps a surrounding batch from being marked as failed.
        if (shoppinglist.size() > 1) {
            log("several rows for item " + std::to_string(item) + " of recipe " + std::to_string(recipeid));
            return platform::Status::success();
        }
        if (shoppinglist.size() == 1)
            return mergeShoppingRecord(shoppinglist.front(), value, std::move(plural));

        // getMaxShoppingLIST reads into shoppinglist too; the list is known to be empty at this
        // point, so no row still needed is lost.
        int rowId = id == nextShoppingId ? getMaxShoppingLIST() : id;
        bz_shopping row{rowId, item, recipeid, std::move(type), std::move(optional), value, std::move(name), state,
                        std::move(category)};
        if (auto inserted = dynamicDB->insert(row); !inserted)
            return inserted;
        // The plural takes the number of its shopping row, which is how getShoppingRecord pairs
        // the two again.
        return writeShoppingPlural(bz_shopping_plural{rowId, item, std::move(plural)});
    });
}

// The row is an element of shoppinglist, so that list must not be read again before the last use
// of it here; writeShoppingPlural reads into shoppinglistplural and leaves it alone. A stored
// quantity of 200 with 150 added becomes 350.
platform::Status dvLocalDatabase::mergeShoppingRecord(bz_shopping& row, float value, std::string plural)
{
    // The same ingredient of the same recipe: only the quantity grows, so a
    // ticked-off row stays ticked off.
    row.value += value;
    if (auto updated = dynamicDB->update(row); !updated)
        return updated;
    return writeShoppingPlural(bz_shopping_plural{row.id, row.item, std::move(plural)});
}

platform::Status dvLocalDatabase::writeShoppingPlural(bz_shopping_plural plural)
{
    // A single deletion leaves its plural row behind and its row number can
    // come back; the new row's plural then replaces the old one instead of
    // colliding with its key.
    auto read = readKept(dynamicDB, shoppinglistplural, "Select * from bz_shopping_plural WHERE id = ?", plural.id);
    if (!read)
        return read;
    // If rows 4 and 5 were the highest and 5 was deleted, the next insertion is numbered 5 again
    // and finds the plural of the old row here.
    if (shoppinglistplural.empty())
        return dynamicDB->insert(plural);
    bz_shopping_plural& kept = shoppinglistplural.front();
    kept.item = plural.item;
    kept.plural = std::move(plural.plural);
    return dynamicDB->update(kept);
}

// Takes the answer to the question of askToDoubleTheRecipe. A yes has the details panel add its
// ingredients once more, and an ingredient that reaches InsertShoppingRecord a second time has its
// quantity summed.
void dvLocalDatabase::InsertItems(bool result)
{
    if (result && dvPanelRecipeDetails::instance)
        dvPanelRecipeDetails::instance->AddIngredientsToShopping();
}

void dvLocalDatabase::getShoppingRecord(std::string _category)
{
    // Rows stored without a category (their item's category never arrived)
    // are listed under the catch-all, not left out.
    const std::string rowsOfCategory =
        _category == "Other" ? "(category = ? OR trim(category) = '')" : "category = ?";
    (void)readKept(dynamicDB, shoppinglist, "Select * from bz_shopping WHERE " + rowsOfCategory + " ORDER BY id",
                   _category);
    if (shoppinglist.empty())
        return;
    dvPanelShopping* panel = dvPanelShopping::instance;
    if (!panel) {
        log("no shopping panel to list \"" + _category + "\" in");
        return;
    }
    panel->setupCategory(_category);
    // The plurals of the whole category in one select: one per row would
    // cost a thousand selects on a long list.
    std::map<int, std::vector<bz_shopping_plural>> plurals;
    std::vector<bz_shopping_plural> found;
    (void)readKept(dynamicDB, found,
                   "Select * from bz_shopping_plural WHERE id IN (Select id from bz_shopping WHERE " + rowsOfCategory +
                       ")",
                   _category);
    for (bz_shopping_plural& plural : found)
        plurals[plural.id].push_back(std::move(plural));
    // A copy: the panel's calls below must not pull the rows away.
    const std::vector<bz_shopping> rows = shoppinglist;
    for (const bz_shopping& row : rows) {
        auto own = plurals.find(row.id);
        shoppinglistplural = own == plurals.end() ? std::vector<bz_shopping_plural>() : own->second;
        std::string plural = shoppinglistplural.size() == 1 ? shoppinglistplural.front().plural : std::string();
        panel->setupIngredient(row.item, row.type, row.optional, row.name, row.recipeid, row.state, row.id,
                               row.value, plural);
    }
}

// Sets the state of one row and, unless value is -1, its quantity. State 1 with value -1 ticks off
// a row of 200 and leaves the 200 as it is. False means that the write failed or that the recipe
// and item did not match exactly one row.
bool dvLocalDatabase::updateShoppingRecord(int recipeid, int item, int state, float value)
{
    (void)readKept(dynamicDB, shoppinglist, "Select * from bz_shopping WHERE recipeid = ? AND item = ?", recipeid, item);
    // A missing database also leaves the list empty, so dynamicDB is set past this check.
    if (shoppinglist.size() != 1)
        return false;
    bz_shopping& row = shoppinglist.front();
    row.state = state;
    if (value != -1.0f)
        row.value = value;
    auto updated = dynamicDB->update(row);
    if (!updated) {
        log("updating a shopping row failed: " + updated.errorText());
        return false;
    }
    return true;
}

// Removes every matching row, including the duplicates that InsertShoppingRecord declines to
// change. The first failed removal undoes the ones before it, while finding no row counts as
// success. Plural rows stay behind, which writeShoppingPlural allows for.
void dvLocalDatabase::deleteShoppingRecord(int recipeid, int item)
{
    writeAtomically("deleting item " + std::to_string(item) + " of recipe " + std::to_string(recipeid), [&] {
        auto read = readKept(dynamicDB, shoppinglist, "Select * from bz_shopping WHERE recipeid = ? AND item = ?",
                             recipeid, item);
        if (!read)
            return read;
        for (const bz_shopping& row : shoppinglist) {
            if (auto removed = dynamicDB->remove(row); !removed)
                return removed;
        }
        return platform::Status::success();
    });
}

// Both tables are emptied or neither is. The read at the end brings shoppinglist in line with the
// outcome: empty after a success, the old rows after a failure.
void dvLocalDatabase::deleteAllShoppingRecords()
{
    writeAtomically("deleting the shopping list", [&] {
        if (auto removed = dynamicDB->removeAll<bz_shopping>(); !removed)
            return removed;
        return dynamicDB->removeAll<bz_shopping_plural>();
    });
    (void)readKept(dynamicDB, shoppinglist, "Select * from bz_shopping");
}

// Gives the number after the highest one and does not fill gaps: rows 1, 2 and 5 give 6, an empty
// table gives 1. The row read replaces the content of shoppinglist.
int dvLocalDatabase::getMaxShoppingLIST()
{
    // Only the row with the highest number is read: a list of thousands of
    // rows would otherwise be read whole for every row added.
    (void)readKept(dynamicDB, shoppinglist, "Select * from bz_shopping ORDER by id DESC LIMIT 1");
    return shoppinglist.empty() ? 1 : shoppinglist.back().id + 1;
}

// Rows in any state count, so a recipe whose items are all ticked off or hidden is still found.
bool dvLocalDatabase::DoesShoppingHaveRecipe(int recipeid)
{
    (void)readKept(dynamicDB, shoppinglist, "Select * from bz_shopping WHERE recipeid = ?", recipeid);
    return !shoppinglist.empty();
}

std::vector<std::string> dvLocalDatabase::storedShoppingCategories()
{
    std::vector<bz_shopping> firsts;
    (void)readKept(dynamicDB, firsts,
                   "Select * from bz_shopping WHERE id IN (Select MIN(id) from bz_shopping GROUP BY category) "
                   "ORDER BY id");
    std::vector<std::string> names;
    for (bz_shopping& row : firsts)
        if (!blankCategory(row.category))
            names.push_back(std::move(row.category));
    return names;
}

void dvLocalDatabase::getAllShoppingCategories()
{
    dinevoManager* manager = dinevoManager::instance;
    if (!manager)
        return;
    shoppinglist.clear();
    if (dynamicDB) {
        auto rows = dynamicDB->select<bz_shopping>("Select * from bz_shopping");
        if (rows)
            shoppinglist = std::move(rows).value();
        else
            log("reading the shopping list failed: " + rows.errorText());
    }
    std::vector<std::string>& categories = manager->_categories;
    auto holds = [&categories](const std::string& name) {
        return std::find(categories.begin(), categories.end(), name) != categories.end();
    };
    const std::vector<std::string> knownNames = categories;
    const std::vector<int> knownIds = manager->_categoriesIDs;
    if (!shoppinglist.empty()) {
        categories.clear();
        for (const bz_shopping& row : shoppinglist) {
            if (!holds(row.category) && row.category != "Other" && !blankCategory(row.category))
                categories.push_back(row.category);
        }
    }
    // The catch-all is last, as in the server's list: the entry box offers
    // the last category first.
    if (!holds("Other"))
        categories.push_back("Other");

    // The ids stay beside their names: a name keeps the id the server gave
    // it, "Other" is -100, a name the server never gave has 0.
    std::vector<int>& ids = manager->_categoriesIDs;
    ids.clear();
    for (const std::string& name : categories) {
        auto known = std::find(knownNames.begin(), knownNames.end(), name);
        auto position = static_cast<std::size_t>(known - knownNames.begin());
        if (known != knownNames.end() && position < knownIds.size())
            ids.push_back(knownIds[position]);
        else
            ids.push_back(name == "Other" ? -100 : 0);
    }
}

// --- Favourites and meal planner ----------------------------------------------------------

bool dvLocalDatabase::doesFavExist(int id)
{
    (void)readKept(dynamicDB, favslist, "Select * from bz_favs WHERE id = ?", id);
    // The id is the table's key, so the select gives one row or none. That row stays in favslist
    // for deleteFavRecord to use.
    return favslist.size() == 1;
}

void dvLocalDatabase::InsertFavRecord(int id, std::string n, std::string im)
{
    // Looked up before n and im are moved into a row, and it spares the insertion a clash with the
    // existing key.
    if (doesFavExist(id)) {
        showAlert("Recipe Exists", "Already in your Favorites List");
        return;
    }
    // Stored first, so a failed write is never announced as added.
    if (storeKept(dynamicDB, bz_favs{id, std::move(n), std::move(im)}))
        showAlert("Recipe Added", "Added to Favorites list");
}

void dvLocalDatabase::createFavRecords()
{
    (void)readKept(dynamicDB, favslist, "Select * from bz_favs");
    listKept(favslist, dvPanelFavs::instance, "Favorites");
}

void dvLocalDatabase::deleteFavRecord(int id)
{
    // The check has just loaded the row, so the front of favslist is the one to delete; an unknown
    // id changes nothing.
    if (doesFavExist(id))
        removeKept(dynamicDB, favslist.front());
}

bool dvLocalDatabase::doesToCookExist(int id)
{
    (void)readKept(dynamicDB, tocooklist, "Select * from bz_tocook WHERE id = ?", id);
    return tocooklist.size() == 1;
}

// Plans a recipe and puts its ingredients on the shopping list. If the list already holds rows of
// the recipe, the user is asked about doubling it, whatever showmessage says, and no ingredients
// are added until a yes. On both paths the planner gets its row if it has none yet.
void dvLocalDatabase::InsertToCookRecord(int id, std::string n, std::string im, bool showmessage)
{
    if (DoesShoppingHaveRecipe(id)) {
        askToDoubleTheRecipe();
        // The planner row does not wait for the answer.
        if (!doesToCookExist(id))
            storeKept(dynamicDB, bz_tocook{id, n, std::move(im)});
        return;
    }

    if (dvPanelRecipeDetails::instance)
        dvPanelRecipeDetails::instance->AddIngredientsToShopping();
    // Only a row written now earns the longer message: a recipe planned
    // already, or a row that could not be written, gets the shorter one.
    bool added = !doesToCookExist(id) && storeKept(dynamicDB, bz_tocook{id, n, std::move(im)});
    // The name was copied into the row, not moved, because the alerts below still need it.
    if (!showmessage)
        return;
    if (added)
        showAlert("Added " + n,
                  "We\u2019ve added the Ingredients to your Shopping List and the recipe has been added to your Meal "
                  "Planner");
    else
        showAlert("Added " + n, "We\u2019ve added the Ingredients to your Shopping List");
}

void dvLocalDatabase::askToDoubleTheRecipe()
{
    AppContext::current().dialogs().showConfirmation(
        "Shopping List", "This has already been added to your shopping list, did you want to double the recipe?",
        "Yes", "No", [](bool yes) {
            // The answer can come after this store is gone, so the callback captures nothing and
            // looks up the current instance.
            if (dvLocalDatabase::instance)
                dvLocalDatabase::instance->InsertItems(yes);
        });
}

void dvLocalDatabase::createToCookRecords()
{
    (void)readKept(dynamicDB, tocooklist, "Select * from bz_tocook");
    listKept(tocooklist, dvPanelToCook::instance, "Meal Planner");
}

void dvLocalDatabase::deleteToCookRecord(int id)
{
    // The check leaves the row to delete at the front of tocooklist. The recipe's shopping rows
    // are not touched.
    if (doesToCookExist(id))
        removeKept(dynamicDB, tocooklist.front());
}

void dvLocalDatabase::showAlert(std::string title, std::string message)
{
    AppContext::current().dialogs().showAlert(std::move(title), std::move(message), "OK");
}

} // namespace brazzly
