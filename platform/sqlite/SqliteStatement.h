#pragma once
// One prepared statement, finalized when the object goes. Made by
// SqliteDatabase::prepare; it may outlive the SqliteDatabase object (the
// connection then closes when its last statement is finalized).
//
// Bind indexes start at 1 and column indexes at 0, as in SQLite. Names are
// given with their prefix, as written in the SQL (":name", "@name", "$name").
// Column reads by index return the value directly: SQLite converts between
// types as it documents, and NULL reads as 0 or empty. Reads by name return
// a Result, since an unknown name is an error.

#include "platform/base/Result.h"
#include "platform/sqlite/SqliteValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace platform {

enum class SqliteStep {
    row,  // a row is ready to read
    done, // the statement has finished
};

enum class SqliteColumnType {
    integer,
    real,
    text,
    blob,
    null,
};

class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&&) noexcept = default;
    SqliteStatement& operator=(SqliteStatement&&) noexcept = default;
    ~SqliteStatement() = default;

    Status bindInt(int index, int value);
    Status bindInt64(int index, std::int64_t value);
    Status bindDouble(int index, double value);
    // The text is copied, so the caller's string may go right after.
    Status bindText(int index, std::string_view text);
    Status bindBlob(int index, const SqliteBlob& blob);
    Status bindNull(int index);
    Status bind(int index, const SqliteValue& value);

    Status bindInt(std::string_view name, int value);
    Status bindInt64(std::string_view name, std::int64_t value);
    Status bindDouble(std::string_view name, double value);
    Status bindText(std::string_view name, std::string_view text);
    Status bindBlob(std::string_view name, const SqliteBlob& blob);
    Status bindNull(std::string_view name);
    Status bind(std::string_view name, const SqliteValue& value);

    int parameterCount() const;

    Result<SqliteStep> step();
    // Runs the statement to its end, for statements that return no rows
    // worth reading (INSERT, UPDATE, DELETE).
    Status run();
    // Back to the start so it can run again; bindings stay unless cleared.
    void reset();
    void clearBindings();

    int columnCount() const;
    std::string columnName(int index) const;
    std::vector<std::string> columnNames() const;
    std::optional<int> columnIndex(std::string_view name) const;

    SqliteColumnType columnType(int index) const;
    bool columnIsNull(int index) const;
    int columnInt(int index) const;
    std::int64_t columnInt64(int index) const;
    double columnDouble(int index) const;
    std::string columnText(int index) const;
    SqliteBlob columnBlob(int index) const;

    Result<int> columnInt(std::string_view name) const;
    Result<std::int64_t> columnInt64(std::string_view name) const;
    Result<double> columnDouble(std::string_view name) const;
    Result<std::string> columnText(std::string_view name) const;
    Result<SqliteBlob> columnBlob(std::string_view name) const;
    Result<bool> columnIsNull(std::string_view name) const;

    std::string sql() const;
    sqlite3_stmt* handle() const { return m_handle.get(); }

private:
    friend class SqliteDatabase;

    struct Finalizer {
        void operator()(sqlite3_stmt* handle) const;
    };

    explicit SqliteStatement(sqlite3_stmt* handle);
    Status checkBind(int code, int index) const;
    Result<int> parameterIndex(std::string_view name) const;
    Result<int> namedColumn(std::string_view name) const;
    Error lastError(std::string_view context) const;

    std::unique_ptr<sqlite3_stmt, Finalizer> m_handle;
};

} // namespace platform
