#pragma once
// A connection to one SQLite database file, closed when the object goes.
//
// Threads: a connection belongs to one thread at a time. It is opened with
// SQLITE_OPEN_NOMUTEX, so SQLite takes no lock of its own around it; give
// each thread its own connection (several connections may open the same
// file; a busy time-out makes them wait for each other's write locks instead
// of failing at once). A connection may be handed to another thread, but
// never used by two at the same moment: the error text of a failed call is
// kept per connection and would be mixed up.
//
// Errors come back as Result/Status carrying SQLite's own message; nothing
// here throws.

#include "platform/base/Result.h"
#include "platform/sqlite/SqliteStatement.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

namespace platform {

enum class SqliteOpenMode {
    readWriteCreate, // make the file when it is missing
    readWrite,       // the file must exist
    readOnly,
};

class SqliteDatabase {
public:
    struct Options {
        SqliteOpenMode mode = SqliteOpenMode::readWriteCreate;
        // How long a statement waits for another connection's lock.
        std::chrono::milliseconds busyTimeout{5000};
    };

    // Opens the file (":memory:" for a private in-memory database) and reads
    // its header at once, so a file that is not a database fails here rather
    // than at the first query.
    static Result<SqliteDatabase> open(const std::string& path, Options options);
    static Result<SqliteDatabase> open(const std::string& path) { return open(path, Options{}); }

    SqliteDatabase(SqliteDatabase&&) noexcept = default;
    SqliteDatabase& operator=(SqliteDatabase&&) noexcept = default;
    ~SqliteDatabase() = default;

    // One statement; text after the first statement is an error, so a
    // caller cannot slip a second statement past a check.
    Result<SqliteStatement> prepare(std::string_view sql);

    // Runs a whole script of plain SQL (schema files, pragmas). Takes no
    // bound values: never build its text from outside input.
    Status exec(std::string_view script);

    // Plain transactions; SqliteTransaction rolls back on early return.
    Status beginTransaction();
    Status beginImmediateTransaction();
    Status commit();
    Status rollback();
    bool inTransaction() const;

    std::int64_t lastInsertRowId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE on this connection.
    int changes() const;
    // SQLite's extended result code of the last failed call (for example
    // SQLITE_CONSTRAINT_UNIQUE), for callers that must tell errors apart.
    int lastErrorCode() const;

    const std::string& path() const { return m_path; }
    sqlite3* handle() const { return m_handle.get(); }

private:
    struct Closer {
        void operator()(sqlite3* handle) const;
    };

    SqliteDatabase(std::unique_ptr<sqlite3, Closer> handle, std::string path);
    Error lastError(std::string_view context) const;

    std::unique_ptr<sqlite3, Closer> m_handle;
    std::string m_path;
};

} // namespace platform
