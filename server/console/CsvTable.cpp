/*
 * Builds CSV text from a header and rows of typed cells: text() writes each line through one
 * helper, which sends text through textCell() and formats numbers directly.
 */
#include "server/console/CsvTable.h"

#include <cstdio>

namespace server::console {

namespace {

bool startsLikeFormula(std::string_view text)
{
    if (text.empty())
        return false;
    switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

bool needsQuotes(std::string_view text)
{
    return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

} // namespace

std::string CsvTable::textCell(std::string_view text)
{
    std::string shown;
    // The apostrophe goes in before the quoting, so it lands inside the quotes: =A1,B1 becomes
    // "'=A1,B1".
    if (startsLikeFormula(text))
        shown.push_back('\'');
    shown.append(text);
    if (!needsQuotes(shown))
        return shown;
    std::string quoted = "\"";
    for (char c : shown) {
        if (c == '"')
            quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string CsvTable::cell(const Cell& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return textCell(*text);
    if (const auto* whole = std::get_if<std::int64_t>(&value))
        return std::to_string(*whole);
    // Two decimals, and no apostrophe before a minus: -1.5 is written -1.50.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", std::get<double>(value));
    return buffer;
}

std::string CsvTable::text() const
{
    std::string out;
    // Shared by header and rows, which differ in cell type. Rows are not padded to the header's
    // length, so callers pass matching counts; an empty table still gives its header line.
    auto line = [&out](const auto& cells, auto write) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i)
                out.push_back(',');
            out += write(cells[i]);
        }
        out += "\r\n";
    };
    line(m_header, [](const std::string& name) { return textCell(name); });
    for (const auto& row : m_rows)
        line(row, [](const Cell& value) { return cell(value); });
    return out;
}

} // namespace server::console
