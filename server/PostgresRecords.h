#pragma once
// Rows of a PostgreSQL result read into records by their field names, the
// way RecordStore::select reads SQLite rows: each field takes the column
// of its name (found once per result), and a field without a column keeps
// its value. Numbers arrive as text and are read back exactly.

#include "platform/base/Result.h"
#include "platform/postgres/PostgresConnection.h"
#include "platform/postgres/PostgresRows.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace server {

class PostgresRecords {
public:
    template <class Record>
    static platform::Result<std::vector<Record>> read(const platform::PostgresRows& rows)
    {
        std::vector<Record> records(static_cast<std::size_t>(rows.rowCount()));
        Reader reader(rows);
        for (int row = 0; row < rows.rowCount(); ++row) {
            reader.start(row);
            records[static_cast<std::size_t>(row)].fields(reader);
            if (!reader.failure.empty())
                return platform::makeError("postgres: " + reader.failure);
        }
        return records;
    }

    template <class Record, class... Values>
    static platform::Result<std::vector<Record>> select(platform::PostgresConnection& connection, std::string_view sql,
                                                        const Values&... values)
    {
        auto rows = connection.run(sql, values...);
        if (!rows)
            return rows.error();
        return read<Record>(*rows);
    }

    // A list of ids as one array parameter, for "= ANY($1::integer[])".
    static std::string idArray(const std::vector<int>& ids)
    {
        std::string text = "{";
        for (std::size_t i = 0; i < ids.size(); ++i)
            text += (i ? "," : "") + std::to_string(ids[i]);
        return text + "}";
    }

private:
    struct Reader {
        explicit Reader(const platform::PostgresRows& rows) : rows(rows) {}

        void start(int at)
        {
            row = at;
            next = 0;
            mapped = at > 0;
        }

        template <class Field>
        void operator()(const char* name, Field& field)
        {
            if (!mapped)
                columns.push_back(rows.column(name));
            const int column = columns[next++];
            if (column < 0 || rows.isNull(row, column))
                return;
            const std::string_view text = rows.text(row, column);
            if constexpr (std::is_same_v<Field, std::string>) {
                field = std::string(text);
            } else if constexpr (std::is_same_v<Field, bool>) {
                field = text == "t" || text == "1";
            } else if constexpr (std::is_arithmetic_v<Field>) {
                auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), field);
                if (error != std::errc() || end != text.data() + text.size())
                    failure = std::string("column ") + name + " is not a number: " + std::string(text);
            }
        }

        const platform::PostgresRows& rows;
        std::vector<int> columns;
        std::size_t next = 0;
        int row = 0;
        bool mapped = false;
        std::string failure;
    };
};

} // namespace server
