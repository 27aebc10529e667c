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
        // A log left beside a database that is gone would be replayed into
        // the fresh copy.
        removeSideFiles(path);
        auto copied = copyPrepared(preparedPath, path);
        if (!copied)
            return copied.error();
    }
    // The user's name, address and post code are in it: owner only, with
    // SQLite's side files (which take the file's mode when they are made).
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        if (auto tightened = platform::restrictFileToOwner(path + suffix); !tightened)
            log(tightened.errorText());

    auto store = openFile(path);
    std::string problem;
    if (!store)
        problem = store.errorText();
    else if (!hasTables(*store))
        problem = "it lacks the app's tables";
    if (problem.empty())
        return ready(std::move(store).value(), log);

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
    auto reopened = openFile(path);
    if (!reopened)
        return reopened.error();
    if (!hasTables(*reopened))
        return platform::makeError("the prepared database " + preparedPath + " lacks the app's tables");
    return ready(std::move(reopened).value(), log);
}

platform::Result<platform::RecordStore> LocalDatabaseFile::ready(platform::RecordStore store, const LogFunction& log)
{
    auto made = durable(std::move(store));
    if (made)
        addIndexes(*made, log);
    return made;
}

platform::Result<platform::RecordStore> LocalDatabaseFile::openFile(const std::string& path)
{
    platform::SqliteDatabase::Options options;
    options.mode = platform::SqliteOpenMode::readWrite;
    options.busyTimeout = busyTimeout;
    return platform::RecordStore::open(path, options);
}

platform::Result<platform::RecordStore> LocalDatabaseFile::durable(platform::RecordStore store)
{
    // A write-ahead log with a full sync at every commit: a write that has
    // returned is on the disk, whatever happens to the app or the machine
    // next, and a half-done write is rolled back at the next opening.
    auto statement = store.database().prepare("PRAGMA journal_mode = WAL");
    auto step = statement ? statement->step() : platform::Result<platform::SqliteStep>(statement.error());
    if (!step)
        return platform::makeError("cannot switch to the write-ahead log: " + step.errorText());
    if (*step != platform::SqliteStep::row || statement->columnText(0) != "wal")
        return platform::makeError("the database would not use a write-ahead log");
    statement = platform::makeError("done");
    if (auto synced = store.database().exec("PRAGMA synchronous = FULL"); !synced)
        return synced.error();
    return store;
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
    // SQLite's side files belong to the old file.
    removeSideFiles(path);
    return {};
}

void LocalDatabaseFile::removeSideFiles(const std::string& path)
{
    std::error_code ignored;
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        std::filesystem::remove(path + suffix, ignored);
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
