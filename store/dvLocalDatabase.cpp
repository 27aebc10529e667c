#include "store/dvLocalDatabase.h"

#include "api/dvDatabseManager.h"
#include "app/AppContext.h"
#include "app/dinevoManager.h"
#include "platform/files/Files.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/runtime/LogPrefix.h"
#include "store/LocalDatabaseFile.h"

#include <algorithm>

namespace brazzly {

dvLocalDatabase* dvLocalDatabase::instance = nullptr;

namespace {

const platform::LogPrefix logPrefix("dvLocalDatabase", 30, 30);
const char* const unknownDate = "000000000000";

} // namespace

dvLocalDatabase::~dvLocalDatabase()
{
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

void dvLocalDatabase::AddUser(std::string userid, std::string un, std::string e, std::string pc, std::string pn,
                              int m, int v, std::string vd)
{
    if (dynamicDB) {
        auto removed = dynamicDB->removeAll<bz_user>();
        if (!removed)
            log("clearing the user table failed: " + removed.errorText());
        bz_user user{std::move(userid), std::move(un), std::move(e), std::move(pc), std::move(pn), m, v, std::move(vd)};
        auto inserted = dynamicDB->insert(user);
        if (!inserted)
            log("storing the user failed: " + inserted.errorText());
    }

    dinevoManager* manager = dinevoManager::instance;
    if (!manager)
        return;
    if (manager->_onboard)
        manager->ExitOnBoarding();
    manager->addSearch();
    manager->ClearAvtivePanels();
}

void dvLocalDatabase::DeleteUser()
{
    if (!dynamicDB)
        return;
    auto removed = dynamicDB->removeAll<bz_user>();
    if (!removed)
        log("deleting the user failed: " + removed.errorText());
}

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

std::string dvLocalDatabase::GetUserEmail()
{
    bz_user* user = readSingleUser();
    return user ? user->email : std::string("UNKNOWN");
}

void dvLocalDatabase::UpdateVerifiedEmail()
{
    bz_user* user = readSingleUser();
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
    if (!shoppinglist.empty()) {
        categories.clear();
        for (const bz_shopping& row : shoppinglist) {
            if (!holds(row.category))
                categories.push_back(row.category);
        }
    }
    if (!holds("Other"))
        categories.push_back("Other");
}

void dvLocalDatabase::InsertFavRecord(int id, std::string, std::string)
{
    log("InsertFavRecord is not built yet (recipe " + std::to_string(id) + ")");
}

void dvLocalDatabase::InsertToCookRecord(int id, std::string, std::string, bool)
{
    log("InsertToCookRecord is not built yet (recipe " + std::to_string(id) + ")");
}

} // namespace brazzly
