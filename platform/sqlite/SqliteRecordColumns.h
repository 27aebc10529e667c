/*
 * A visitor turns a record into a list: of() hands a fresh collector to visitFields, the C++ type
 * of a field picks the overload and with it the SQL type, and add() appends an entry in the order
 * of the calls.
 */
#pragma once
// Collects a record's fields as columns: name, SQL type, value and whether
// it is the key. The record store builds its INSERT, UPDATE, DELETE and
// CREATE TABLE statements from this list.

#include "platform/json/RecordFields.h"
#include "platform/sqlite/SqliteValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct SqliteRecordColumn {
    std::string name;
    // Points at a string literal chosen by the overloads below, so nothing has to free it.
    const char* sqlType;
    SqliteValue value;
    bool isKey = false;
};

class SqliteRecordColumns {
public:
    template <class Record>
    static std::vector<SqliteRecordColumn> of(const Record& record)
    {
        SqliteRecordColumns columns;
        visitFields(record, columns);
        // A member is not moved out by a plain return; without std::move the whole vector would be
        // copied.
        return std::move(columns.m_columns);
    }

    template <class Field>
    void key(const char* name, Field& field)
    {
        (*this)(name, field);
        // The call above has just appended this field, so back() is its entry.
        m_columns.back().isKey = true;
    }

    void operator()(const char* name, int& field) { add(name, "INTEGER", field); }
    void operator()(const char* name, std::int64_t& field) { add(name, "INTEGER", field); }
    void operator()(const char* name, float& field) { add(name, "REAL", field); }
    void operator()(const char* name, double& field) { add(name, "REAL", field); }
    void operator()(const char* name, std::string& field) { add(name, "TEXT", field); }

    void operator()(const char* name, std::optional<std::string>& field)
    {
        // An empty optional is stored as NULL, while one holding "" stays an empty text.
        add(name, "TEXT", field ? SqliteValue(*field) : SqliteValue(nullptr));
    }

    template <class Field>
    void operator()(const char*, Field&)
    {
        // The condition depends on Field, so it fails only when a field of another type picks this
        // overload.
        static_assert(sizeof(Field) == 0,
            "a table record field must be int, std::int64_t, float, double, std::string or "
            "std::optional<std::string>; lists of records cannot be stored in a column");
    }

private:
    void add(const char* name, const char* sqlType, SqliteValue value)
    {
        m_columns.push_back({name, sqlType, std::move(value), false});
    }

    std::vector<SqliteRecordColumn> m_columns;
};

} // namespace platform
