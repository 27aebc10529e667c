/*
 * Builds SQL text from column lists and runs it through one path: the row methods assemble a
 * statement and a matching value list, and execute() hands both to prepareBound(), which leases a
 * cached statement and binds the values. Table and column names go into the text quoted, since an
 * SQL parameter cannot stand for a name. The nth "?" in the text must therefore line up with the
 * nth entry of the list.
 */
#include "platform/sqlite/RecordStore.h"

namespace platform {

namespace {

// Gives the first column marked as key, or null. The pointer goes into the caller's vector and is
// good only while that vector is unchanged.
const SqliteRecordColumn* keyColumn(const std::vector<SqliteRecordColumn>& columns)
{
    for (const auto& column : columns) {
        if (column.isKey)
            return &column;
    }
    return nullptr;
}

Error noKey(std::string_view table)
{
    return makeError("record of table \"" + std::string(table) + "\" names no key field (mark it with v.key)");
}

} // namespace

Result<RecordStore> RecordStore::open(const std::string& path, SqliteDatabase::Options options)
{
    auto database = SqliteDatabase::open(path, options);
    if (!database)
        return database.error();
    return RecordStore(std::move(database).value());
}

// Doubling keeps an inner quote from ending the identifier early: a"b comes out as "a""b".
std::string RecordStore::quotedName(std::string_view name)
{
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

Result<SqliteStatementCache::Lease> RecordStore::prepareBound(std::string_view sql,
                                                              const std::vector<SqliteValue>& values)
{
    auto lease = m_statements.prepare(m_database, sql);
    if (!lease)
        return lease.error();
    SqliteStatement& statement = **lease;
    // Checked before binding because SQLite treats a parameter that was never bound as NULL, so a
    // short list would otherwise run without complaint.
    if (statement.parameterCount() != static_cast<int>(values.size())) {
        return makeError("\"" + std::string(sql) + "\" takes " + std::to_string(statement.parameterCount())
            + " values but was given " + std::to_string(values.size()));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers parameters from 1, the vector from 0.
        if (auto status = statement.bind(static_cast<int>(i) + 1, values[i]); !status)
            return status.error();
    }
    return lease;
}

Status RecordStore::execute(std::string_view sql, const std::vector<SqliteValue>& values)
{
    auto lease = prepareBound(sql, values);
    if (!lease)
        return lease.error();
    return (*lease)->run();
}

Status RecordStore::insertRow(std::string_view table, const std::vector<SqliteRecordColumn>& columns)
{
    std::string names;
    std::string placeholders;
    std::vector<SqliteValue> values;
    for (const auto& column : columns) {
        if (!names.empty()) {
            names += ", ";
            placeholders += ", ";
        }
        names += quotedName(column.name);
        placeholders += "?";
        values.push_back(column.value);
    }
    // Columns id and name of table t give INSERT INTO "t" ("id", "name") VALUES (?, ?).
    return execute("INSERT INTO " + quotedName(table) + " (" + names + ") VALUES (" + placeholders + ")", values);
}

// With key id and further columns name and photo, the text becomes SET "name" = ?, "photo" = ?
// WHERE "id" = ?, and the values follow as name, photo, id.
Status RecordStore::updateRow(std::string_view table, const std::vector<SqliteRecordColumn>& columns)
{
    const SqliteRecordColumn* key = keyColumn(columns);
    if (!key)
        return noKey(table);
    std::string assignments;
    std::vector<SqliteValue> values;
    for (const auto& column : columns) {
        if (column.isKey)
            continue;
        if (!assignments.empty())
            assignments += ", ";
        assignments += quotedName(column.name) + " = ?";
        values.push_back(column.value);
    }
    // A record of nothing but its key has nothing to set.
    if (values.empty())
        return Status::success();
    // Goes last because the WHERE placeholder comes after those of SET.
    values.push_back(key->value);
    return execute(
        "UPDATE " + quotedName(table) + " SET " + assignments + " WHERE " + quotedName(key->name) + " = ?", values);
}

Status RecordStore::removeRow(std::string_view table, const std::vector<SqliteRecordColumn>& columns)
{
    const SqliteRecordColumn* key = keyColumn(columns);
    if (!key)
        return noKey(table);
    return execute("DELETE FROM " + quotedName(table) + " WHERE " + quotedName(key->name) + " = ?", {key->value});
}

// Column values play no part, so a default-made record is enough to describe the table. A key
// column id of type INTEGER becomes "id" INTEGER PRIMARY KEY.
Status RecordStore::createTableFor(std::string_view table, const std::vector<SqliteRecordColumn>& columns)
{
    std::string definitions;
    for (const auto& column : columns) {
        if (!definitions.empty())
            definitions += ", ";
        definitions += quotedName(column.name) + " " + column.sqlType;
        if (column.isKey)
            definitions += " PRIMARY KEY";
    }
    return execute("CREATE TABLE IF NOT EXISTS " + quotedName(table) + " (" + definitions + ")");
}

} // namespace platform
