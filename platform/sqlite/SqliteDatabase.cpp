#include "platform/sqlite/SqliteDatabase.h"

#include <sqlite3.h>

namespace platform {

namespace {

int openFlags(SqliteOpenMode mode)
{
    // NOMUTEX: one connection per thread, see the header.
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case SqliteOpenMode::readWriteCreate:
        return flags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    case SqliteOpenMode::readWrite:
        return flags | SQLITE_OPEN_READWRITE;
    case SqliteOpenMode::readOnly:
        return flags | SQLITE_OPEN_READONLY;
    }
    return flags | SQLITE_OPEN_READONLY;
}

// Keeps error texts readable when the SQL is a long script.
std::string shortened(std::string_view sql)
{
    constexpr std::size_t limit = 120;
    if (sql.size() <= limit)
        return std::string(sql);
    return std::string(sql.substr(0, limit)) + "...";
}

bool onlyCommentsOrSpace(sqlite3* handle, const char* tail)
{
    sqlite3_stmt* next = nullptr;
    int code = sqlite3_prepare_v2(handle, tail, -1, &next, nullptr);
    bool empty = code == SQLITE_OK && next == nullptr;
    sqlite3_finalize(next);
    return empty;
}

} // namespace

void SqliteDatabase::Closer::operator()(sqlite3* handle) const
{
    // close_v2 waits for statements that are still alive, so the order in
    // which a database and its statements are destroyed does not matter.
    sqlite3_close_v2(handle);
}

SqliteDatabase::SqliteDatabase(std::unique_ptr<sqlite3, Closer> handle, std::string path)
    : m_handle(std::move(handle))
    , m_path(std::move(path))
{
}

Result<SqliteDatabase> SqliteDatabase::open(const std::string& path, Options options)
{
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &raw, openFlags(options.mode), nullptr);
    std::unique_ptr<sqlite3, Closer> handle(raw);
    if (code != SQLITE_OK) {
        std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code);
        return makeError(message + " (opening \"" + path + "\")");
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, static_cast<int>(options.busyTimeout.count()));

    // SQLite reads the file lazily; touch the schema now so a damaged file
    // or one that is no database at all is reported by open().
    char* message = nullptr;
    code = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(raw);
        sqlite3_free(message);
        return makeError(text + " (opening \"" + path + "\")");
    }
    return SqliteDatabase(std::move(handle), path);
}

Error SqliteDatabase::lastError(std::string_view context) const
{
    return makeError(std::string(sqlite3_errmsg(m_handle.get())) + " (" + std::string(context) + ")");
}

Result<SqliteStatement> SqliteDatabase::prepare(std::string_view sql)
{
    if (sql.empty())
        return makeError("no SQL statement in an empty text");
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int code = sqlite3_prepare_v2(m_handle.get(), sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    if (code != SQLITE_OK)
        return lastError("preparing \"" + shortened(sql) + "\"");
    SqliteStatement statement(raw);
    if (!raw)
        return makeError("no SQL statement in \"" + shortened(sql) + "\"");

    // The tail is not NUL-terminated when sql is a view into a larger text.
    std::string rest(tail, sql.data() + sql.size());
    if (!onlyCommentsOrSpace(m_handle.get(), rest.c_str()))
        return makeError("more than one SQL statement in \"" + shortened(sql) + "\"");
    return statement;
}

Status SqliteDatabase::exec(std::string_view script)
{
    std::string text(script);
    char* message = nullptr;
    int code = sqlite3_exec(m_handle.get(), text.c_str(), nullptr, nullptr, &message);
    if (code == SQLITE_OK)
        return Status::success();
    std::string reason = message ? message : sqlite3_errmsg(m_handle.get());
    sqlite3_free(message);
    return makeError(reason + " (running \"" + shortened(script) + "\")");
}

Status SqliteDatabase::beginTransaction() { return exec("BEGIN"); }
Status SqliteDatabase::beginImmediateTransaction() { return exec("BEGIN IMMEDIATE"); }
Status SqliteDatabase::commit() { return exec("COMMIT"); }
Status SqliteDatabase::rollback() { return exec("ROLLBACK"); }

bool SqliteDatabase::inTransaction() const
{
    return sqlite3_get_autocommit(m_handle.get()) == 0;
}

std::int64_t SqliteDatabase::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_handle.get());
}

int SqliteDatabase::changes() const
{
    return sqlite3_changes(m_handle.get());
}

int SqliteDatabase::lastErrorCode() const
{
    return sqlite3_extended_errcode(m_handle.get());
}

} // namespace platform
