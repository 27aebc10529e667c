/*
 * Wraps SQLite's calls on one prepared statement and turns their result codes into Status or
 * Result. The usual order is bind, then step, reading columns while step() reports a row, then
 * reset() before new values are bound. Calls by name look up an index and pass it to the overload
 * taking an index, so the copying and empty-value rules sit in one place. Failed binds and steps
 * carry SQLite's message, while an unknown name gets a message with the SQL text.
 */
#include "platform/sqlite/SqliteStatement.h"

#include <sqlite3.h>

#include <variant>

namespace platform {

namespace {

// Folds only A to Z, so "ID" equals "id", but bytes outside ASCII must match exactly.
bool sameNameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

void SqliteStatement::Finalizer::operator()(sqlite3_stmt* handle) const
{
    // The returned code repeats the error of the last step, so it is ignored here.
    sqlite3_finalize(handle);
}

SqliteStatement::SqliteStatement(sqlite3_stmt* handle)
    : m_handle(handle)
{
}

Error SqliteStatement::lastError(std::string_view context) const
{
    // The connection is found through the statement, which works even after the SqliteDatabase
    // object has gone. Its message describes the latest call on that connection, so read it before
    // making another one.
    sqlite3* database = sqlite3_db_handle(m_handle.get());
    return makeError(std::string(sqlite3_errmsg(database)) + " (" + std::string(context) + ")");
}

Status SqliteStatement::checkBind(int code, int index) const
{
    if (code == SQLITE_OK)
        return Status::success();
    // The number in the message is SQLite's own index, so the first parameter is reported as 1.
    return lastError("binding value " + std::to_string(index));
}

Status SqliteStatement::bindInt(int index, int value)
{
    return checkBind(sqlite3_bind_int(m_handle.get(), index, value), index);
}

Status SqliteStatement::bindInt64(int index, std::int64_t value)
{
    return checkBind(sqlite3_bind_int64(m_handle.get(), index, value), index);
}

Status SqliteStatement::bindDouble(int index, double value)
{
    return checkBind(sqlite3_bind_double(m_handle.get(), index, value), index);
}

Status SqliteStatement::bindText(int index, std::string_view text)
{
    // A null pointer would bind NULL; an empty text must stay an empty text.
    const char* data = text.data() ? text.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes before it returns. The length is passed along,
    // so the view needs no terminating zero.
    return checkBind(sqlite3_bind_text64(m_handle.get(), index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
        index);
}

Status SqliteStatement::bindBlob(int index, const SqliteBlob& blob)
{
    // An empty vector may return a null data(), which would bind NULL; a zeroblob of length 0
    // keeps the value an empty blob.
    if (blob.empty())
        return checkBind(sqlite3_bind_zeroblob(m_handle.get(), index, 0), index);
    return checkBind(sqlite3_bind_blob64(m_handle.get(), index, blob.data(), blob.size(), SQLITE_TRANSIENT), index);
}

Status SqliteStatement::bindNull(int index)
{
    return checkBind(sqlite3_bind_null(m_handle.get(), index), index);
}

Status SqliteStatement::bind(int index, const SqliteValue& value)
{
    return std::visit(
        [&](const auto& held) -> Status {
            using Held = std::decay_t<decltype(held)>;
            // Only the branch for the held type is compiled in each case, so the calls need no
            // casts. The last branch takes the blob, and a new alternative in SqliteValue would
            // land there too.
            if constexpr (std::is_same_v<Held, std::nullptr_t>)
                return bindNull(index);
            else if constexpr (std::is_same_v<Held, std::int64_t>)
                return bindInt64(index, held);
            else if constexpr (std::is_same_v<Held, double>)
                return bindDouble(index, held);
            else if constexpr (std::is_same_v<Held, std::string>)
                return bindText(index, held);
            else
                return bindBlob(index, held);
        },
        value.storage());
}

Result<int> SqliteStatement::parameterIndex(std::string_view name) const
{
    // SQLite wants a zero-terminated name, which a string_view does not promise.
    std::string text(name);
    int index = sqlite3_bind_parameter_index(m_handle.get(), text.c_str());
    // Parameters count from 1, so 0 can only mean "not found". Asking for "id" when the SQL says
    // ":id" ends here, since the prefix is part of the name.
    if (index == 0)
        return makeError("no parameter named \"" + text + "\" in \"" + sql() + "\"");
    return index;
}

Status SqliteStatement::bindInt(std::string_view name, int value)
{
    auto index = parameterIndex(name);
    // An unknown name returns before anything is bound, leaving earlier bindings as they were.
    return index ? bindInt(*index, value) : Status(index.error());
}

Status SqliteStatement::bindInt64(std::string_view name, std::int64_t value)
{
    auto index = parameterIndex(name);
    return index ? bindInt64(*index, value) : Status(index.error());
}

Status SqliteStatement::bindDouble(std::string_view name, double value)
{
    auto index = parameterIndex(name);
    return index ? bindDouble(*index, value) : Status(index.error());
}

Status SqliteStatement::bindText(std::string_view name, std::string_view text)
{
    auto index = parameterIndex(name);
    return index ? bindText(*index, text) : Status(index.error());
}

Status SqliteStatement::bindBlob(std::string_view name, const SqliteBlob& blob)
{
    auto index = parameterIndex(name);
    return index ? bindBlob(*index, blob) : Status(index.error());
}

Status SqliteStatement::bindNull(std::string_view name)
{
    auto index = parameterIndex(name);
    return index ? bindNull(*index) : Status(index.error());
}

Status SqliteStatement::bind(std::string_view name, const SqliteValue& value)
{
    auto index = parameterIndex(name);
    return index ? bind(*index, value) : Status(index.error());
}

int SqliteStatement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_handle.get());
}

Result<SqliteStep> SqliteStatement::step()
{
    // Each call overwrites the current row, so read its columns before stepping again.
    int code = sqlite3_step(m_handle.get());
    if (code == SQLITE_ROW)
        return SqliteStep::row;
    if (code == SQLITE_DONE)
        return SqliteStep::done;
    // Any other code is a failure, including a lock that was still held when the busy time-out ran
    // out.
    return lastError("running \"" + sql() + "\"");
}

Status SqliteStatement::run()
{
    // Rows are stepped over and dropped. The statement is not reset at the end, so call reset()
    // before binding new values; SQLite refuses a bind on a statement that has been stepped and
    // not reset.
    while (true) {
        auto step = this->step();
        if (!step)
            return step.error();
        if (*step == SqliteStep::done)
            return Status::success();
    }
}

void SqliteStatement::reset()
{
    // sqlite3_reset repeats the error of the last step, which step() has
    // already reported, so its code is not looked at here.
    sqlite3_reset(m_handle.get());
}

void SqliteStatement::clearBindings()
{
    // Sets every parameter back to NULL but does not rewind the statement; that is the job of
    // reset().
    sqlite3_clear_bindings(m_handle.get());
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_handle.get());
}

std::string SqliteStatement::columnName(int index) const
{
    const char* name = sqlite3_column_name(m_handle.get(), index);
    // SQLite gives null for an index out of range or when memory runs out; building a std::string
    // from null would be undefined.
    return name ? name : "";
}

std::vector<std::string> SqliteStatement::columnNames() const
{
    std::vector<std::string> names;
    int count = columnCount();
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        names.push_back(columnName(i));
    return names;
}

std::optional<int> SqliteStatement::columnIndex(std::string_view name) const
{
    // SQL names ignore ASCII letter case; an exact match still wins.
    int count = columnCount();
    // The first match that differs in case is only remembered, since an exact one may follow. With
    // columns "ID" and "Id", asking for "Id" returns 1, while "id" returns 0.
    std::optional<int> looseMatch;
    for (int i = 0; i < count; ++i) {
        const char* column = sqlite3_column_name(m_handle.get(), i);
        if (!column)
            continue;
        if (name == column)
            return i;
        if (!looseMatch && sameNameIgnoringCase(name, column))
            looseMatch = i;
    }
    return looseMatch;
}

SqliteColumnType SqliteStatement::columnType(int index) const
{
    // This is the type of the value in the current row, not the declared type of the column. Ask
    // before reading the value, because a read that converts it leaves the reported type
    // undefined.
    switch (sqlite3_column_type(m_handle.get(), index)) {
    case SQLITE_INTEGER:
        return SqliteColumnType::integer;
    case SQLITE_FLOAT:
        return SqliteColumnType::real;
    case SQLITE_TEXT:
        return SqliteColumnType::text;
    case SQLITE_BLOB:
        return SqliteColumnType::blob;
    default:
        return SqliteColumnType::null;
    }
}

bool SqliteStatement::columnIsNull(int index) const
{
    return columnType(index) == SqliteColumnType::null;
}

int SqliteStatement::columnInt(int index) const
{
    // A larger stored number keeps only its low 32 bits: 4294967297 reads as 1. Use columnInt64
    // where that can happen.
    return sqlite3_column_int(m_handle.get(), index);
}

std::int64_t SqliteStatement::columnInt64(int index) const
{
    return sqlite3_column_int64(m_handle.get(), index);
}

double SqliteStatement::columnDouble(int index) const
{
    return sqlite3_column_double(m_handle.get(), index);
}

std::string SqliteStatement::columnText(int index) const
{
    // Ask for the text before its length, as SQLite documents.
    const unsigned char* text = sqlite3_column_text(m_handle.get(), index);
    int size = sqlite3_column_bytes(m_handle.get(), index);
    if (!text)
        return {};
    // Built from pointer and length, so text with zero bytes inside is not cut short.
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

SqliteBlob SqliteStatement::columnBlob(int index) const
{
    const void* data = sqlite3_column_blob(m_handle.get(), index);
    int size = sqlite3_column_bytes(m_handle.get(), index);
    // SQLite returns null for a blob of length zero as well as for NULL, so both come back empty;
    // columnIsNull tells them apart.
    if (!data)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return SqliteBlob(bytes, bytes + size);
}

// Turns the missing index of columnIndex into an error, which the reads by name below pass on.
Result<int> SqliteStatement::namedColumn(std::string_view name) const
{
    auto index = columnIndex(name);
    if (!index)
        return makeError("no column named \"" + std::string(name) + "\" in \"" + sql() + "\"");
    return *index;
}

Result<int> SqliteStatement::columnInt(std::string_view name) const
{
    auto index = namedColumn(name);
    // Only an unknown name is an error here; a NULL in the column still succeeds and reads as 0.
    return index ? Result<int>(columnInt(*index)) : Result<int>(index.error());
}

Result<std::int64_t> SqliteStatement::columnInt64(std::string_view name) const
{
    auto index = namedColumn(name);
    return index ? Result<std::int64_t>(columnInt64(*index)) : Result<std::int64_t>(index.error());
}

Result<double> SqliteStatement::columnDouble(std::string_view name) const
{
    auto index = namedColumn(name);
    return index ? Result<double>(columnDouble(*index)) : Result<double>(index.error());
}

Result<std::string> SqliteStatement::columnText(std::string_view name) const
{
    auto index = namedColumn(name);
    return index ? Result<std::string>(columnText(*index)) : Result<std::string>(index.error());
}

Result<SqliteBlob> SqliteStatement::columnBlob(std::string_view name) const
{
    auto index = namedColumn(name);
    return index ? Result<SqliteBlob>(columnBlob(*index)) : Result<SqliteBlob>(index.error());
}

Result<bool> SqliteStatement::columnIsNull(std::string_view name) const
{
    auto index = namedColumn(name);
    // Test the Result before its value: a failed lookup and a column that is not NULL are
    // different answers.
    return index ? Result<bool>(columnIsNull(*index)) : Result<bool>(index.error());
}

std::string SqliteStatement::sql() const
{
    // This is the text as prepared, with its placeholders, so error messages built from it do not
    // show the bound values.
    const char* text = sqlite3_sql(m_handle.get());
    return text ? text : "";
}

} // namespace platform
