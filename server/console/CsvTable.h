#pragma once
// A table written as CSV for a spreadsheet: RFC 4180 quoting (a cell with a
// comma, a quote or a line break is quoted, inner quotes doubled), CRLF
// line ends. Text a reader typed (a survey comment, a recipe title) may
// start with = + - @ or a tab, which a spreadsheet would run as a formula;
// such text cells get a leading apostrophe so they are only ever shown.
// Number cells are ours and written as they are, a minus sign included.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace server::console {

class CsvTable {
public:
    using Cell = std::variant<std::string, std::int64_t, double>;

    explicit CsvTable(std::vector<std::string> header) : m_header(std::move(header)) {}

    void addRow(std::vector<Cell> row) { m_rows.push_back(std::move(row)); }
    std::size_t rowCount() const { return m_rows.size(); }

    std::string text() const;

    // One text cell as it is written.
    static std::string textCell(std::string_view text);

private:
    static std::string cell(const Cell& value);

    std::vector<std::string> m_header;
    std::vector<std::vector<Cell>> m_rows;
};

} // namespace server::console
