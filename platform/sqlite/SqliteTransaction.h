#pragma once
// A transaction that rolls back unless commit() is called, so every early
// return on an error leaves the database as it was:
//
//     auto transaction = SqliteTransaction::begin(database);
//     if (!transaction)
//         return transaction.error();
//     if (auto status = database.exec(script); !status)
//         return status;          // rolled back here
//     return transaction->commit();
//
// beginNested() works inside another transaction too: there it is a
// savepoint, so rolling it back undoes only its own statements and commit
// waits for the outer transaction.

#include "platform/base/Result.h"
#include "platform/sqlite/SqliteDatabase.h"

#include <string>

struct sqlite3;

namespace platform {

class SqliteTransaction {
public:
    static Result<SqliteTransaction> begin(SqliteDatabase& database);
    // Takes the write lock at once, so two writers cannot both read and
    // then fail to upgrade; use it for read-modify-write sequences.
    static Result<SqliteTransaction> beginImmediate(SqliteDatabase& database);
    // A plain transaction when none is open, otherwise a savepoint within it.
    static Result<SqliteTransaction> beginNested(SqliteDatabase& database);

    SqliteTransaction(SqliteTransaction&& other) noexcept;
    SqliteTransaction& operator=(SqliteTransaction&& other) noexcept;
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    ~SqliteTransaction();

    // A failed commit rolls the transaction back, so the connection is
    // never left inside a half-finished transaction.
    Status commit();
    Status rollback();
    bool isActive() const { return m_handle != nullptr; }

private:
    explicit SqliteTransaction(sqlite3* handle, std::string savepoint = {})
        : m_handle(handle), m_savepoint(std::move(savepoint))
    {
    }
    static Result<SqliteTransaction> start(SqliteDatabase& database, const char* statement);
    Status finish(const char* statement);
    Status finishSavepoint(bool keep);

    // The raw connection, which stays put when the SqliteDatabase object is
    // moved; null once committed or rolled back.
    sqlite3* m_handle = nullptr;
    // The savepoint's name when nested; empty for a plain transaction.
    std::string m_savepoint;
};

} // namespace platform
