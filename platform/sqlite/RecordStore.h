#pragma once
// Records kept in SQLite tables: one table per record type, named by the
// type's `tableName`, one column per field of the same name (see
// platform/json/RecordFields.h for how a record names its fields and key).
//
//     auto store = RecordStore::open(path);
//     store->insert(bz_favs{12, "Nan's Ribs", "ribs.jpg"});
//     auto rows = store->select<bz_favs>("SELECT * FROM bz_favs WHERE id = ?", 12);
//
// Every value travels as a bound parameter, never as SQL text, so a text
// with quotes or any other character is stored exactly as given. Columns
// map to fields by name: columns the record does not name are ignored, and
// fields without a column keep their defaults. Field types map to column
// types as int and std::int64_t to INTEGER, float and double to REAL, text
// to TEXT.
//
// Each SQL text is prepared once and kept (SqliteStatementCache), so the
// same select or insert run for every row costs no parsing after the first.
//
// Like its connection, a store belongs to one thread at a time.

#include "platform/base/Result.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "platform/sqlite/SqliteRecordColumns.h"
#include "platform/sqlite/SqliteRowReader.h"
#include "platform/sqlite/SqliteStatementCache.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class RecordStore {
public:
    explicit RecordStore(SqliteDatabase database) : m_database(std::move(database)) {}
    static Result<RecordStore> open(const std::string& path, SqliteDatabase::Options options);
    static Result<RecordStore> open(const std::string& path) { return open(path, SqliteDatabase::Options{}); }

    // Runs one statement with its `?` parameters bound to `values`, in
    // order, and reads every row into a record, in the order SQLite gives.
    template <class Record, class... Values>
    Result<std::vector<Record>> select(std::string_view sql, const Values&... values)
    {
        auto lease = prepareBound(sql, {SqliteValue(values)...});
        if (!lease)
            return lease.error();
        SqliteStatement& statement = **lease;
        std::vector<Record> rows;
        while (true) {
            auto step = statement.step();
            if (!step)
                return step.error();
            if (*step == SqliteStep::done)
                return rows;
            Record record;
            SqliteRowReader reader(statement);
            visitFields(record, reader);
            rows.push_back(std::move(record));
        }
    }

    // Every row of the record's table.
    template <class Record>
    Result<std::vector<Record>> selectAll()
    {
        return select<Record>("SELECT * FROM " + quotedName(Record::tableName));
    }

    // One row with every field, the key included.
    template <class Record>
    Status insert(const Record& record)
    {
        return insertRow(Record::tableName, SqliteRecordColumns::of(record));
    }

    // Sets every non-key column of the row whose key equals the record's.
    // No such row is not an error; database().changes() tells.
    template <class Record>
    Status update(const Record& record)
    {
        return updateRow(Record::tableName, SqliteRecordColumns::of(record));
    }

    // Deletes the row whose key equals the record's.
    template <class Record>
    Status remove(const Record& record)
    {
        return removeRow(Record::tableName, SqliteRecordColumns::of(record));
    }

    template <class Record>
    Status removeAll()
    {
        return m_database.exec("DELETE FROM " + quotedName(Record::tableName));
    }

    // Makes the record's table when it is missing, with the key as its
    // primary key. The app's tables come in the prepared database; this
    // serves tests and the server's own storage.
    template <class Record>
    Status createTable()
    {
        return createTableFor(Record::tableName, SqliteRecordColumns::of(Record{}));
    }

    // Runs one statement with bound values and no rows to read.
    Status execute(std::string_view sql, const std::vector<SqliteValue>& values = {});

    SqliteDatabase& database() { return m_database; }

    // A name written as an SQL identifier: in double quotes, inner ones doubled.
    static std::string quotedName(std::string_view name);

private:
    Result<SqliteStatementCache::Lease> prepareBound(std::string_view sql, const std::vector<SqliteValue>& values);
    Status insertRow(std::string_view table, const std::vector<SqliteRecordColumn>& columns);
    Status updateRow(std::string_view table, const std::vector<SqliteRecordColumn>& columns);
    Status removeRow(std::string_view table, const std::vector<SqliteRecordColumn>& columns);
    Status createTableFor(std::string_view table, const std::vector<SqliteRecordColumn>& columns);

    SqliteDatabase m_database;
    SqliteStatementCache m_statements;
};

} // namespace platform
