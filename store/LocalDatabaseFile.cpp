#include "store/LocalDatabaseFile.h"

#include "platform/files/Files.h"

#include <filesystem>
#include <system_error>

#ifndef BRAZZLY_PREPARED_DATABASE
#define BRAZZLY_PREPARED_DATABASE ""
#endif

namespace brazzly {

namespace {

const char* const tableNames[] = {"bz_user", "bz_favs", "bz_tocook", "bz_shopping", "bz_shopping_plural"};

struct TableName {
    std::string name;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("name", name);
    }
};

} // namespace

std::string LocalDatabaseFile::builtPreparedDatabase()
{
    return BRAZZLY_PREPARED_DATABASE;
}

platform::Result<platform::RecordStore> LocalDatabaseFile::open(const std::string& path,
                                                                const std::string& preparedPath,
                                                                const LogFunction& log)
{
    if (!platform::fileExists(path)) {
        log("no database at " + path + ", copying the prepared empty one");
        auto copied = copyPrepared(preparedPath, path);
        if (!copied)
            return copied.error();
    }
    // The user's name, address and post code are in it: owner only, with
    // SQLite's side files (which take the file's mode when they are made).
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        if (auto tightened = platform::restrictFileToOwner(path + suffix); !tightened)
            log(tightened.errorText());

    auto store = platform::RecordStore::open(path);
    std::string problem;
    if (!store)
        problem = store.errorText();
    else if (!hasTables(*store))
        problem = "it lacks the app's tables";
    if (problem.empty()) {
        addIndexes(*store, log);
        return store;
    }

    log("the database " + path + " cannot be used (" + problem + "); keeping it as " + damagedPathFor(path) +
        " and starting from the prepared empty one");
    // Close the bad file before it is renamed and replaced.
    store = platform::makeError("closed");
    auto setAsideStatus = setAside(path);
    if (!setAsideStatus)
        return setAsideStatus.error();
    auto copied = copyPrepared(preparedPath, path);
    if (!copied)
        return copied.error();
    auto reopened = platform::RecordStore::open(path);
    if (reopened && !hasTables(*reopened))
        return platform::makeError("the prepared database " + preparedPath + " lacks the app's tables");
    if (reopened)
        addIndexes(*reopened, log);
    return reopened;
}

void LocalDatabaseFile::addIndexes(platform::RecordStore& store, const LogFunction& log)
{
    // Every shopping insertion looks its ingredient up by item and recipe;
    // without an index each one reads the whole list. Files made before the
    // index existed get it here; it changes no row.
    auto made = store.database().exec(
        "CREATE INDEX IF NOT EXISTS bz_shopping_item_recipe ON bz_shopping (item, recipeid)");
    if (!made)
        log("cannot index the shopping list: " + made.errorText());
}

platform::Status LocalDatabaseFile::copyPrepared(const std::string& preparedPath, const std::string& path)
{
    if (preparedPath.empty())
        return platform::makeError("no prepared database is configured");
    auto bytes = platform::readFileBytes(preparedPath);
    if (!bytes)
        return platform::makeError("cannot read the prepared database: " + bytes.errorText());
    return platform::writeFileAtomically(path, *bytes, platform::Access::OwnerOnly);
}

platform::Status LocalDatabaseFile::setAside(const std::string& path)
{
    std::error_code error;
    std::filesystem::rename(path, damagedPathFor(path), error);
    if (error)
        return platform::makeError("cannot rename " + path + ": " + error.message());
    // SQLite's side files belong to the old file; a journal left behind
    // would be replayed into the fresh copy.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        std::filesystem::remove(path + suffix, error);
    return {};
}

bool LocalDatabaseFile::hasTables(platform::RecordStore& store)
{
    for (const char* table : tableNames) {
        auto rows = store.select<TableName>("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", table);
        if (!rows || rows->empty())
            return false;
    }
    return true;
}

} // namespace brazzly
