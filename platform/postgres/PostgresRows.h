#pragma once
// The rows one statement gave, read as text (libpq's text format): every
// value comes back as the server prints it, and a NULL is told apart from
// an empty text. Owns the libpq result and clears it when it goes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct pg_result;

namespace platform {

class PostgresRows {
public:
    PostgresRows() = default;
    explicit PostgresRows(pg_result* result);

    int rowCount() const;
    int columnCount() const;
    // The column's number, or -1 when the statement gave no such column.
    int column(std::string_view name) const;

    bool isNull(int row, int column) const;
    std::string_view text(int row, int column) const;
    std::optional<std::int64_t> integer(int row, int column) const;
    // The rows a write changed (INSERT, UPDATE, DELETE), 0 for others.
    std::int64_t changedRows() const;

    // The libpq result, for the connection's own status checks.
    pg_result* handle() const { return m_result.get(); }

private:
    struct Clear {
        void operator()(pg_result* result) const;
    };
    std::unique_ptr<pg_result, Clear> m_result;
};

} // namespace platform
