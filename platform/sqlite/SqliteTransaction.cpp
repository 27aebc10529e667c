#include "platform/sqlite/SqliteTransaction.h"

#include <sqlite3.h>

#include <string_view>
#include <utility>

namespace platform {

Result<SqliteTransaction> SqliteTransaction::start(SqliteDatabase& database, const char* statement)
{
    if (auto status = database.exec(statement); !status)
        return status.error();
    return SqliteTransaction(database.handle());
}

Result<SqliteTransaction> SqliteTransaction::begin(SqliteDatabase& database)
{
    return start(database, "BEGIN");
}

Result<SqliteTransaction> SqliteTransaction::beginImmediate(SqliteDatabase& database)
{
    return start(database, "BEGIN IMMEDIATE");
}

Result<SqliteTransaction> SqliteTransaction::beginNested(SqliteDatabase& database)
{
    if (!database.inTransaction())
        return begin(database);
    // Names only need to differ from the savepoints still open on this
    // connection; a counter per thread is enough.
    thread_local unsigned long long next = 0;
    std::string name = "nested_" + std::to_string(++next);
    if (auto status = database.exec("SAVEPOINT " + name); !status)
        return status.error();
    return SqliteTransaction(database.handle(), std::move(name));
}

SqliteTransaction::SqliteTransaction(SqliteTransaction&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_savepoint(std::move(other.m_savepoint))
{
}

SqliteTransaction& SqliteTransaction::operator=(SqliteTransaction&& other) noexcept
{
    if (this != &other) {
        if (m_handle)
            (void)rollback();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_savepoint = std::move(other.m_savepoint);
    }
    return *this;
}

SqliteTransaction::~SqliteTransaction()
{
    if (m_handle)
        (void)rollback();
}

Status SqliteTransaction::finish(const char* statement)
{
    if (!m_handle)
        return makeError(std::string("no open transaction to ") + statement);
    // Some errors (a full disk, an OR ROLLBACK conflict) make SQLite roll
    // back by itself; then there is nothing left to commit or undo.
    if (sqlite3_get_autocommit(m_handle) != 0) {
        m_handle = nullptr;
        if (std::string_view(statement) == "ROLLBACK")
            return Status::success();
        return makeError("the transaction was already rolled back by an earlier error (COMMIT)");
    }
    char* message = nullptr;
    int code = sqlite3_exec(m_handle, statement, nullptr, nullptr, &message);
    std::string reason;
    if (code != SQLITE_OK)
        reason = message ? message : sqlite3_errmsg(m_handle);
    sqlite3_free(message);
    // A failed COMMIT (say, a deferred constraint) may leave the
    // transaction open; roll it back so the connection is usable again.
    if (code != SQLITE_OK && sqlite3_get_autocommit(m_handle) == 0)
        sqlite3_exec(m_handle, "ROLLBACK", nullptr, nullptr, nullptr);
    m_handle = nullptr;
    if (code != SQLITE_OK)
        return makeError(reason + " (" + statement + ")");
    return Status::success();
}

Status SqliteTransaction::finishSavepoint(bool keep)
{
    sqlite3* handle = std::exchange(m_handle, nullptr);
    // An error that made SQLite roll back the whole transaction took the
    // savepoint with it.
    if (sqlite3_get_autocommit(handle) != 0) {
        if (!keep)
            return Status::success();
        return makeError("the transaction was already rolled back by an earlier error (RELEASE " + m_savepoint + ")");
    }
    std::string script = keep ? "RELEASE " + m_savepoint : "ROLLBACK TO " + m_savepoint + "; RELEASE " + m_savepoint;
    char* message = nullptr;
    int code = sqlite3_exec(handle, script.c_str(), nullptr, nullptr, &message);
    std::string reason;
    if (code != SQLITE_OK)
        reason = message ? message : sqlite3_errmsg(handle);
    sqlite3_free(message);
    if (code != SQLITE_OK)
        return makeError(reason + " (" + script + ")");
    return Status::success();
}

Status SqliteTransaction::commit()
{
    if (m_handle && !m_savepoint.empty())
        return finishSavepoint(true);
    return finish("COMMIT");
}

Status SqliteTransaction::rollback()
{
    if (m_handle && !m_savepoint.empty())
        return finishSavepoint(false);
    return finish("ROLLBACK");
}

} // namespace platform
