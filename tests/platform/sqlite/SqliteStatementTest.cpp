/*
 * Checks prepared statements against a real in-memory SQLite: binding by index and by name,
 * stepping, reading columns, resetting and error texts. The fixture opens a new database for each
 * test with one table, v. Value tests go through storeAndSelect, which inserts one bound value and
 * returns a select already standing on that row, so the caller reads columns without stepping.
 * Parameters count from 1 and columns from 0, and lookups by name can fail. The last test uses no
 * fixture, since it has to destroy the database while a statement lives on.
 */
#include "platform/sqlite/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

using platform::SqliteBlob;
using platform::SqliteColumnType;
using platform::SqliteDatabase;
using platform::SqliteStatement;
using platform::SqliteStep;
using platform::SqliteValue;

namespace {

class SqliteStatementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = SqliteDatabase::open(":memory:");
        ASSERT_TRUE(opened.ok()) << opened.errorText();
        database.emplace(std::move(opened).value());
        // The value column has no declared type, so SQLite applies no conversion and stores each
        // value with the type it was bound with.
        ASSERT_TRUE(database->exec("CREATE TABLE v (id INTEGER PRIMARY KEY, value)").ok());
    }

    SqliteStatement prepare(const std::string& sql)
    {
        auto statement = database->prepare(sql);
        EXPECT_TRUE(statement.ok()) << sql << ": " << (statement ? "" : statement.errorText());
        return std::move(statement).value();
    }

    // Stores one value through `bind` and reads back its stored type.
    SqliteStatement storeAndSelect(const std::function<platform::Status(SqliteStatement&)>& bind)
    {
        // Frees id 1, which an earlier call in the same test may have used; without this the
        // insert would break the primary key.
        EXPECT_TRUE(database->exec("DELETE FROM v").ok());
        auto insert = prepare("INSERT INTO v (id, value) VALUES (1, :value)");
        auto status = bind(insert);
        EXPECT_TRUE(status.ok()) << (status ? "" : status.errorText());
        EXPECT_TRUE(insert.run().ok());
        // Column 0 is the value itself and column 1 is SQLite's own name for its stored type, so a
        // test can check both.
        auto select = prepare("SELECT value, typeof(value) AS kind FROM v WHERE id = 1");
        EXPECT_EQ(*select.step(), SqliteStep::row);
        return select;
    }

    // Empty until SetUp has opened the database. Opening can fail, and ASSERT cannot be used in a
    // constructor.
    std::optional<SqliteDatabase> database;
};

} // namespace

TEST_F(SqliteStatementTest, EachKindOfValueIsStoredWithItsOwnType)
{
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::function<platform::Status(SqliteStatement&)> bind;
        const char* storedType;
        SqliteColumnType columnType;
    };
    // The rows mix index and name, since both forms must reach the same parameter: index 1 is
    // :value.
    const Case cases[] = {
        {"int by index", [](auto& s) { return s.bindInt(1, -7); }, "integer", SqliteColumnType::integer},
        {"int64 by name",
            [](auto& s) { return s.bindInt64(":value", std::numeric_limits<std::int64_t>::min()); }, "integer",
            SqliteColumnType::integer},
        {"double by index", [](auto& s) { return s.bindDouble(1, 2.5); }, "real", SqliteColumnType::real},
        {"text by name", [](auto& s) { return s.bindText(":value", "it's"); }, "text", SqliteColumnType::text},
        // An empty text has a null data pointer in some views; it must not turn into NULL.
        {"empty text", [](auto& s) { return s.bindText(1, std::string_view()); }, "text", SqliteColumnType::text},
        {"blob", [](auto& s) { return s.bindBlob(":value", SqliteBlob{0, 255, 0}); }, "blob", SqliteColumnType::blob},
        {"empty blob", [](auto& s) { return s.bindBlob(1, SqliteBlob{}); }, "blob", SqliteColumnType::blob},
        {"null by name", [](auto& s) { return s.bindNull(":value"); }, "null", SqliteColumnType::null},
        {"value holding text", [](auto& s) { return s.bind(1, SqliteValue("x"s)); }, "text", SqliteColumnType::text},
        {"value holding float", [](auto& s) { return s.bind(":value", SqliteValue(0.5f)); }, "real",
            SqliteColumnType::real},
        {"value holding null", [](auto& s) { return s.bind(1, SqliteValue()); }, "null", SqliteColumnType::null},
    };
    for (const auto& c : cases) {
        auto select = storeAndSelect(c.bind);
        EXPECT_EQ(select.columnText(1), c.storedType) << c.what;
        EXPECT_EQ(select.columnType(0), c.columnType) << c.what;
    }
}

TEST_F(SqliteStatementTest, ValuesReadBackUnchanged)
{
    const std::string textWithZero("a\0b'\"\n\xE2\x80\x99", 8);
    auto text = storeAndSelect([&](auto& s) { return s.bindText(1, textWithZero); });
    EXPECT_EQ(text.columnText(0), textWithZero);
    EXPECT_EQ(*text.columnText("value"), textWithZero);

    // The first byte is zero, so a read that stopped at a zero would return an empty blob.
    const SqliteBlob bytes{0, 1, 2, 0, 255};
    auto blob = storeAndSelect([&](auto& s) { return s.bindBlob(1, bytes); });
    EXPECT_EQ(blob.columnBlob(0), bytes);
    EXPECT_EQ(*blob.columnBlob("value"), bytes);

    // Bit 40 lies outside 32 bits, so a value cut to an int on the way would come back as 0.
    auto big = storeAndSelect([](auto& s) { return s.bindInt64(1, std::int64_t{1} << 40); });
    EXPECT_EQ(big.columnInt64(0), std::int64_t{1} << 40);
    EXPECT_EQ(*big.columnInt64("value"), std::int64_t{1} << 40);

    // 0.1 has no exact binary form, yet exact comparison holds because the same double is stored
    // and returned, with no text form in between.
    auto real = storeAndSelect([](auto& s) { return s.bindDouble(1, 0.1); });
    EXPECT_EQ(real.columnDouble(0), 0.1);
    EXPECT_EQ(*real.columnDouble("VALUE"), 0.1) << "SQL names ignore letter case";

    auto null = storeAndSelect([](auto& s) { return s.bindNull(1); });
    EXPECT_TRUE(null.columnIsNull(0));
    EXPECT_TRUE(*null.columnIsNull("value"));
    // NULL reads as 0, an empty text or an empty blob, so only columnIsNull or columnType tells it
    // from a real value of that kind.
    EXPECT_EQ(null.columnInt(0), 0);
    EXPECT_EQ(null.columnText(0), "");
    EXPECT_TRUE(null.columnBlob(0).empty());
}

TEST_F(SqliteStatementTest, BindingOutsideTheStatementIsAnError)
{
    auto insert = prepare("INSERT INTO v (id, value) VALUES (:id, :value)");
    EXPECT_EQ(insert.parameterCount(), 2);

    // Two parameters make 1 and 2 the valid indexes, so 3 is the first one past the end.
    auto tooFar = insert.bindInt(3, 1);
    ASSERT_FALSE(tooFar.ok());
    EXPECT_NE(tooFar.errorText().find("out of range"), std::string::npos) << tooFar.errorText();

    // The error must quote the name as it was given, so that a misspelling can be found from the
    // text alone.
    auto unknown = insert.bindText(":nmae", "x");
    ASSERT_FALSE(unknown.ok());
    EXPECT_NE(unknown.errorText().find("no parameter named \":nmae\""), std::string::npos) << unknown.errorText();

    // Names are matched with their prefix, as written in the SQL.
    EXPECT_FALSE(insert.bindText("value", "x").ok());
    EXPECT_TRUE(insert.bindText(":value", "x").ok());
}

TEST_F(SqliteStatementTest, ColumnsAreFoundByNameAndUnknownNamesAreErrors)
{
    ASSERT_TRUE(database->exec("INSERT INTO v VALUES (4, 'four')").ok());
    auto select = prepare("SELECT id, value AS label, id * 2 AS twice FROM v");
    ASSERT_EQ(*select.step(), SqliteStep::row);

    EXPECT_EQ(select.columnNames(), (std::vector<std::string>{"id", "label", "twice"}));
    EXPECT_EQ(select.columnIndex("twice"), 2);
    // The id is 4, so the query computes 4 * 2 = 8: names work for expressions as well as for
    // plain columns.
    EXPECT_EQ(*select.columnInt("twice"), 8);
    EXPECT_EQ(*select.columnText("label"), "four");
    // SQLite converts on read as it documents: the integer reads as text.
    EXPECT_EQ(*select.columnText("id"), "4");

    // The table has a value column, but the query renames it to label, and only the names of the
    // result count.
    auto missing = select.columnInt("value");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.errorText().find("no column named \"value\""), std::string::npos) << missing.errorText();
    EXPECT_FALSE(select.columnIndex("value").has_value());
}

TEST_F(SqliteStatementTest, ResetRunsTheStatementAgainWithNewBindings)
{
    auto insert = prepare("INSERT INTO v (id, value) VALUES (?, ?)");
    for (int id = 1; id <= 3; ++id) {
        ASSERT_TRUE(insert.bindInt(1, id).ok());
        ASSERT_TRUE(insert.bindText(2, "row " + std::to_string(id)).ok());
        ASSERT_TRUE(insert.run().ok());
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
        // must come before the next round.
        insert.reset();
    }

    auto select = prepare("SELECT value FROM v WHERE id >= ? ORDER BY id");
    ASSERT_TRUE(select.bindInt(1, 2).ok());
    std::vector<std::string> seen;
    while (*select.step() == SqliteStep::row)
        seen.push_back(select.columnText(0));
    EXPECT_EQ(seen, (std::vector<std::string>{"row 2", "row 3"}));

    // After clearing, the parameter is NULL again and matches nothing.
    select.reset();
    // A reset alone keeps the bound 2, and the query would return rows 2 and 3 once more.
    select.clearBindings();
    EXPECT_EQ(*select.step(), SqliteStep::done);
}

TEST_F(SqliteStatementTest, StepReportsConstraintErrors)
{
    ASSERT_TRUE(database->exec("INSERT INTO v VALUES (1, 'one')").ok());
    auto insert = prepare("INSERT INTO v (id, value) VALUES (1, 'again')");
    // Preparing succeeds because it does not look at the stored rows; the clash with id 1 shows
    // only when the insert runs.
    auto step = insert.step();
    ASSERT_FALSE(step.ok());
    EXPECT_NE(step.errorText().find("UNIQUE constraint failed: v.id"), std::string::npos) << step.errorText();
}

// The inner scope destroys the database object after the statement has been moved out of it. The
// statement must still step and read, so the connection has to stay usable for as long as the
// statement lives.
TEST(SqliteStatement, MayOutliveItsDatabaseObject)
{
    std::optional<SqliteStatement> statement;
    {
        auto database = SqliteDatabase::open(":memory:");
        ASSERT_TRUE(database.ok());
        auto prepared = database->prepare("SELECT 'still here'");
        ASSERT_TRUE(prepared.ok());
        statement.emplace(std::move(prepared).value());
    }
    ASSERT_EQ(*statement->step(), SqliteStep::row);
    EXPECT_EQ(statement->columnText(0), "still here");
}
