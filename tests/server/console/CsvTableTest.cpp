// CSV for spreadsheets: quoting where a cell would otherwise be split, and
// reader-typed text that a spreadsheet would run as a formula kept inert.

#include "server/console/CsvTable.h"

#include <gtest/gtest.h>

namespace {

using server::console::CsvTable;

// `written` is the whole field as it stands in the file, outer quotes included, so a case pins
// both treatments of a cell at once.
struct CellCase {
    std::string text;
    std::string written;
};

class CsvTextCell : public testing::TestWithParam<CellCase> {};

TEST_P(CsvTextCell, IsQuotedOrNeutralisedAsNeeded)
{
    EXPECT_EQ(CsvTable::textCell(GetParam().text), GetParam().written);
}

// Two rules meet here. A leading =, +, -, @ or tab gets an apostrophe in front, while "a=1" stays
// as it is because its sign is not first. A comma, quote, line feed or carriage return puts the
// cell in quotes and doubles the quotes inside. The HYPERLINK cell needs both, and its apostrophe
// lands inside the opening quote.
INSTANTIATE_TEST_SUITE_P(
    Cells, CsvTextCell,
    testing::Values(CellCase{"Brisket", "Brisket"}, CellCase{"", ""}, CellCase{"Salt, pepper", "\"Salt, pepper\""},
                    CellCase{"The \"best\" ribs", "\"The \"\"best\"\" ribs\""},
                    CellCase{"two\nlines", "\"two\nlines\""}, CellCase{"cr\rhere", "\"cr\rhere\""},
                    CellCase{"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
                    CellCase{"=1+1", "'=1+1"}, CellCase{"+44 20", "'+44 20"}, CellCase{"-2", "'-2"},
                    CellCase{"@SUM(A1)", "'@SUM(A1)"}, CellCase{"\tcmd", "'\tcmd"},
                    CellCase{"a=1", "a=1"}, CellCase{"Pâté", "Pâté"}));

TEST(CsvTable, WritesTheHeaderAndRowsWithCrlfAndNumbersAsTheyAre)
{
    CsvTable table({"name", "count", "average"});
    // A double is written with two decimals, so 3.5 becomes 3.50.
    table.addRow({std::string("Ribs, sticky"), std::int64_t{12}, 3.5});
    // The cell's type decides, not its look: the number -3 stays bare, where the text "-2" above
    // gains an apostrophe.
    table.addRow({std::string("=cmd"), std::int64_t{-3}, 0.0});
    EXPECT_EQ(table.rowCount(), 2u);
    EXPECT_EQ(table.text(), "name,count,average\r\n"
                            "\"Ribs, sticky\",12,3.50\r\n"
                            "'=cmd,-3,0.00\r\n");
}

TEST(CsvTable, AnEmptyTableIsItsHeader)
{
    EXPECT_EQ(CsvTable({"day", "visits"}).text(), "day,visits\r\n");
}

} // namespace
