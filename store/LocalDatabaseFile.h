#pragma once
// Puts the app's database file in place and opens it.
//
// A missing file is copied from the prepared empty database (the five
// tables, no rows). A file that SQLite cannot open as a database, or one
// that lacks any of the five tables (an empty or truncated file opens as an
// empty database), is renamed to "<file>.damaged", replacing an older one,
// and replaced by the prepared copy the same way. An existing good file is
// left untouched, so the user's data survives restarts. Each of these
// writes a line through `log`.
//
// The store's promise rests on how the file is opened: a write-ahead log
// (journal_mode WAL) synced in full at every commit (synchronous FULL), so
// each write is durable when its call returns and a write cut short (the
// app killed, the power gone) leaves the tables as they were before it; and
// a busy time-out, so a second connection waits for a lock rather than
// failing.

#include "platform/base/Result.h"
#include "platform/sqlite/RecordStore.h"

#include <chrono>
#include <functional>
#include <string>

namespace brazzly {

class LocalDatabaseFile {
public:
    using LogFunction = std::function<void(const std::string& line)>;

    static platform::Result<platform::RecordStore> open(const std::string& path, const std::string& preparedPath,
                                                        const LogFunction& log);

    static std::string damagedPathFor(const std::string& path) { return path + ".damaged"; }

    // How long a statement waits for another connection's lock.
    static constexpr std::chrono::milliseconds busyTimeout{5000};

    // The prepared empty database the build made.
    static std::string builtPreparedDatabase();

private:
    static platform::Result<platform::RecordStore> openFile(const std::string& path);
    static platform::Result<platform::RecordStore> durable(platform::RecordStore store);
    // Durable and indexed: the store as the app uses it.
    static platform::Result<platform::RecordStore> ready(platform::RecordStore store, const LogFunction& log);
    static platform::Status copyPrepared(const std::string& preparedPath, const std::string& path);
    static platform::Status setAside(const std::string& path);
    // The journal and write-ahead log of the database at path.
    static void removeSideFiles(const std::string& path);
    static bool hasTables(platform::RecordStore& store);
    static void addIndexes(platform::RecordStore& store, const LogFunction& log);
};

} // namespace brazzly
