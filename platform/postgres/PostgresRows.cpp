/*
 * Wraps a libpq result behind bounds-checked reads. The text and integer readers go through isNull
 * first, so a missing result, a bad index and an SQL NULL all read as no value.
 */
#include "platform/postgres/PostgresRows.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>

namespace platform {

void PostgresRows::Clear::operator()(pg_result* result) const { PQclear(result); }

PostgresRows::PostgresRows(pg_result* result) : m_result(result) {}

int PostgresRows::rowCount() const { return m_result ? PQntuples(m_result.get()) : 0; }

int PostgresRows::columnCount() const { return m_result ? PQnfields(m_result.get()) : 0; }

int PostgresRows::column(std::string_view name) const
{
    if (!m_result)
        return -1;
    // PQfnumber folds unquoted names to lower case; quoting keeps the name as given.
    std::string quoted = "\"" + std::string(name) + "\"";
    return PQfnumber(m_result.get(), quoted.c_str());
}

bool PostgresRows::isNull(int row, int column) const
{
    // The range tests come first, so libpq is asked only about cells that exist.
    return !m_result || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()
           || PQgetisnull(m_result.get(), row, column);
}

std::string_view PostgresRows::text(int row, int column) const
{
    if (isNull(row, column))
        return {};
    // The view points into the libpq result, so it must not outlive this object.
    return {PQgetvalue(m_result.get(), row, column),
            static_cast<std::size_t>(PQgetlength(m_result.get(), row, column))};
}

std::optional<std::int64_t> PostgresRows::integer(int row, int column) const
{
    if (isNull(row, column))
        return std::nullopt;
    std::string_view value = text(row, column);
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole text has to be a number that fits: "12.5" stops at the point and gives nullopt, as
    // does an overflow.
    if (error != std::errc() || end != value.data() + value.size())
        return std::nullopt;
    return number;
}

std::int64_t PostgresRows::changedRows() const
{
    if (!m_result)
        return 0;
    const char* tuples = PQcmdTuples(m_result.get());
    // libpq gives an empty text for statements without a row count, such as CREATE TABLE.
    return tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
}

} // namespace platform
