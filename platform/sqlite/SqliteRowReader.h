#pragma once
// Reads the current row of a statement into a record (see
// platform/json/RecordFields.h). Columns are matched to fields by name;
// a column the record does not name is ignored, and a field with no column,
// or with a NULL in it, keeps the value it had.

#include "platform/json/RecordFields.h"
#include "platform/sqlite/SqliteStatement.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

class SqliteRowReader : public FieldVisitor<SqliteRowReader> {
public:
    explicit SqliteRowReader(const SqliteStatement& statement) : m_statement(statement) {}

    void operator()(const char* name, int& field)
    {
        if (auto column = valueColumn(name))
            field = m_statement.columnInt(*column);
    }

    void operator()(const char* name, std::int64_t& field)
    {
        if (auto column = valueColumn(name))
            field = m_statement.columnInt64(*column);
    }

    void operator()(const char* name, float& field)
    {
        if (auto column = valueColumn(name))
            field = static_cast<float>(m_statement.columnDouble(*column));
    }

    void operator()(const char* name, double& field)
    {
        if (auto column = valueColumn(name))
            field = m_statement.columnDouble(*column);
    }

    void operator()(const char* name, std::string& field)
    {
        if (auto column = valueColumn(name))
            field = m_statement.columnText(*column);
    }

    void operator()(const char* name, std::optional<std::string>& field)
    {
        auto column = m_statement.columnIndex(name);
        if (!column)
            return;
        if (m_statement.columnIsNull(*column))
            field.reset();
        else
            field = m_statement.columnText(*column);
    }

    template <class Field>
    void operator()(const char*, Field&)
    {
        static_assert(sizeof(Field) == 0,
            "a table record field must be int, std::int64_t, float, double, std::string or "
            "std::optional<std::string>; lists of records cannot be stored in a column");
    }

private:
    // The field's column when it holds a value.
    std::optional<int> valueColumn(const char* name) const
    {
        auto column = m_statement.columnIndex(name);
        if (column && m_statement.columnIsNull(*column))
            return std::nullopt;
        return column;
    }

    const SqliteStatement& m_statement;
};

} // namespace platform
