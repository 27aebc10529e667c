/*
 * Checks a store that maps plain structs to SQLite tables. Each struct has a fields() method that
 * hands a visitor its column names and members and marks the key; the store uses it to create
 * tables, write records and fill them from query rows. Writing takes a whole record, while reading
 * takes SQL whose question marks are bound to the values that follow. The fixture opens a new
 * in-memory database for each test and creates two of the tables, so tests start empty and share
 * no rows.
 */
#include "platform/sqlite/RecordStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

using platform::RecordStore;
using platform::SqliteDatabase;

namespace {

// Shaped like a shopping-list row: every kind of column type.
struct shop_row {
    static constexpr const char* tableName = "shop_row";
    // The defaults matter: a field whose column is missing from a query, or NULL in it, keeps the
    // value given here.
    int id = 0;
    int item = 0;
    float value = 0;
    std::string name;
    std::string category;

    template <class Visitor>
    void fields(Visitor& v)
    {
        // key() marks the column that update() and remove() search by and that becomes the primary
        // key. The order of these calls is also the order of the table's columns.
        v.key("id", id);
        v("item", item);
        v("value", value);
        v("name", name);
        v("category", category);
    }

    // Compares every member, the float exactly, so one EXPECT_EQ covers a whole record.
    bool operator==(const shop_row&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const shop_row& r)
    {
        return out << "{" << r.id << ", " << r.item << ", " << r.value << ", \"" << r.name << "\", \"" << r.category
                   << "\"}";
    }
};

// Keyed by text, with a text that may be absent.
struct account {
    static constexpr const char* tableName = "account";
    std::string userid;
    // std::nullopt is stored as NULL and an empty string as an empty text, so the two stay apart
    // on the way back.
    std::optional<std::string> nickname;
    int verified = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v.key("userid", userid);
        v("nickname", nickname);
        v("verified", verified);
    }

    bool operator==(const account&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const account& a)
    {
        return out << "{\"" << a.userid << "\", " << (a.nickname ? "\"" + *a.nickname + "\"" : "absent") << ", "
                   << a.verified << "}";
    }
};

// A table record that forgot to mark its key.
struct keyless {
    static constexpr const char* tableName = "keyless";
    int id = 0;
    std::string name;

    template <class Visitor>
    void fields(Visitor& v)
    {
        // The id goes through the plain call instead of key(), so the store has no column to find
        // a row by.
        v("id", id);
        v("name", name);
    }
};

// One row of SQLite's table_info listing.
struct TableColumn {
    std::string name;
    std::string type;
    int primaryKey = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("name", name);
        v("type", type);
        // The name given here is the column's and need not match the member's. SQLite reports 0
        // for a column outside the primary key and otherwise its position in the key, counted from
        // 1.
        v("pk", primaryKey);
    }
    bool operator==(const TableColumn&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const TableColumn& c)
    {
        return out << "{" << c.name << " " << c.type << " pk=" << c.primaryKey << "}";
    }
};

class RecordStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An in-memory database belongs to its connection, so it vanishes when the fixture is
        // destroyed.
        auto opened = RecordStore::open(":memory:");
        // A fatal failure in SetUp() keeps the test body from running, so the tests can use the
        // store without checking that it is there.
        ASSERT_TRUE(opened.ok()) << opened.errorText();
        store.emplace(std::move(opened).value());
        ASSERT_TRUE(store->createTable<shop_row>().ok());
        ASSERT_TRUE(store->createTable<account>().ok());
    }

    // Sorted by id so that tests can compare the whole table with a list. A failed query marks the
    // test failed and gives an empty list.
    std::vector<shop_row> allRows()
    {
        auto rows = store->select<shop_row>("SELECT * FROM shop_row ORDER BY id");
        EXPECT_TRUE(rows.ok()) << (rows ? "" : rows.errorText());
        return rows.valueOr({});
    }

    // Optional because opening can fail and happens in SetUp(), after the fixture has been
    // constructed.
    std::optional<RecordStore> store;
};

} // namespace

TEST_F(RecordStoreTest, AnyTextRoundTripsUnchanged)
{
    // Quotes, SQL fragments, LIKE wildcards, line breaks, UTF-8, an empty text and SQLite's own
    // parameter markers: each would change or break a statement if it were pasted in instead of
    // bound.
    const std::string texts[] = {
        "Nan's Ribs",
        "'",
        "''",
        "\"quoted\"",
        "x'); DROP TABLE shop_row; --",
        "100% of _the_ \\ back\\slash",
        "line one\nline two\r\n\ttab",
        "caf\xC3\xA9 \xE2\x80\x99 \xF0\x9F\x94\xA5",
        "",
        "?",
        ":name @name $name",
    };
    int id = 0;
    for (const auto& text : texts) {
        ++id;
        shop_row row{id, 100 + id, 0.5f, text, text};
        ASSERT_TRUE(store->insert(row).ok()) << text;

        // Exactly one row can match: the texts are all different, and the rows of earlier rounds
        // have had " (edited)" added to their names.
        auto found = store->select<shop_row>("SELECT * FROM shop_row WHERE name = ?", text);
        ASSERT_TRUE(found.ok()) << found.errorText();
        ASSERT_EQ(found->size(), 1u) << text;
        EXPECT_EQ(found->front(), row) << text;

        row.name = text + " (edited)";
        ASSERT_TRUE(store->update(row).ok()) << text;
        auto updated = store->select<shop_row>("SELECT * FROM shop_row WHERE id = ?", id);
        ASSERT_TRUE(updated.ok());
        ASSERT_EQ(updated->size(), 1u);
        EXPECT_EQ(updated->front(), row) << text;
    }
    EXPECT_EQ(allRows().size(), std::size(texts)) << "no text may have run as SQL";
}

TEST_F(RecordStoreTest, SelectBindsValuesAndKeepsSqlitesOrder)
{
    const std::vector<shop_row> rows = {
        {1, 10, 1.5f, "salt", "Spices"},
        {2, 11, 2.0f, "pepper", "Spices"},
        {3, 12, 0.25f, "brisket", "Meat"},
        {4, 10, 3.0f, "salt", "Spice's"},
    };
    for (const auto& row : rows)
        ASSERT_TRUE(store->insert(row).ok());

    auto spices = store->select<shop_row>("SELECT * FROM shop_row WHERE category = ? ORDER BY id DESC", "Spices");
    ASSERT_TRUE(spices.ok()) << spices.errorText();
    // Ids 2 and 1 have the category, and descending order puts 2 first. The store must keep the
    // query's order.
    EXPECT_EQ(*spices, (std::vector<shop_row>{rows[1], rows[0]}));

    auto quoted = store->select<shop_row>("SELECT * FROM shop_row WHERE category = ?", std::string("Spice's"));
    ASSERT_TRUE(quoted.ok());
    EXPECT_EQ(*quoted, (std::vector<shop_row>{rows[3]}));

    auto several = store->select<shop_row>(
        "SELECT * FROM shop_row WHERE item = ? AND value > ? ORDER BY value", 10, 1.0);
    ASSERT_TRUE(several.ok());
    // Item 10 occurs with the values 1.5 and 3.0. Both are above 1.0, so both rows come back, the
    // smaller value first.
    EXPECT_EQ(*several, (std::vector<shop_row>{rows[0], rows[3]}));

    auto highest = store->select<shop_row>("SELECT * FROM shop_row ORDER BY id ");
    ASSERT_TRUE(highest.ok());
    EXPECT_EQ(highest->back().id + 1, 5);

    auto none = store->select<shop_row>("SELECT * FROM shop_row WHERE category = ?", "Fish");
    // Finding nothing is a success with an empty list, not an error.
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
}

TEST_F(RecordStoreTest, WrongSqlOrWrongNumberOfValuesIsAnError)
{
    struct Case {
        const char* what;
        platform::Result<std::vector<shop_row>> result;
        const char* reason;
    };
    // The queries run while this array is being built; the loop only looks at their results. The
    // first two cases differ in direction: two markers with one value, and no marker with one
    // value.
    const Case cases[] = {
        {"too few values", store->select<shop_row>("SELECT * FROM shop_row WHERE id = ? AND item = ?", 1),
            "takes 2 values but was given 1"},
        {"too many values", store->select<shop_row>("SELECT * FROM shop_row", 1), "takes 0 values but was given 1"},
        {"bad SQL", store->select<shop_row>("SELECT * FROM shop_rows"), "no such table: shop_rows"},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.result.ok()) << c.what;
        EXPECT_NE(c.result.errorText().find(c.reason), std::string::npos) << c.what << ": " << c.result.errorText();
    }
}

TEST_F(RecordStoreTest, UpdateAndRemoveTouchOnlyTheRowWithTheRecordsKey)
{
    const std::vector<shop_row> rows = {
        {1, 10, 1.0f, "salt", "Spices"},
        {2, 11, 2.0f, "pepper", "Spices"},
        {3, 12, 3.0f, "brisket", "Meat"},
    };
    for (const auto& row : rows)
        ASSERT_TRUE(store->insert(row).ok());

    shop_row changed{2, 99, 4.5f, "black pepper", "Other"};
    ASSERT_TRUE(store->update(changed).ok());
    // Exactly one row may have been written, which guards against an update that lacks its key
    // condition.
    EXPECT_EQ(store->database().changes(), 1);
    EXPECT_EQ(allRows(), (std::vector<shop_row>{rows[0], changed, rows[2]}));

    // A record whose key has no row changes nothing and is no error.
    ASSERT_TRUE(store->update(shop_row{7, 1, 1.0f, "ghost", "None"}).ok());
    // The count is that of the latest update, so it falls from 1 to 0 when no row matches.
    EXPECT_EQ(store->database().changes(), 0);

    // Only the key decides what goes: the other fields may differ.
    ASSERT_TRUE(store->remove(shop_row{1, 0, 0.0f, "not salt", "Elsewhere"}).ok());
    EXPECT_EQ(allRows(), (std::vector<shop_row>{changed, rows[2]}));

    ASSERT_TRUE(store->removeAll<shop_row>().ok());
    // The table itself has to survive removeAll(), since allRows() still expects its query to
    // succeed.
    EXPECT_TRUE(allRows().empty());
}

TEST_F(RecordStoreTest, TextKeysAndAbsentTexts)
{
    account first{"uid-1", std::nullopt, 0};
    // The quote in the key and the empty nickname are deliberate: one tests binding in the key
    // condition, the other that an empty text does not turn into NULL.
    account second{"uid'2", std::string(""), 1};
    ASSERT_TRUE(store->insert(first).ok());
    ASSERT_TRUE(store->insert(second).ok());

    auto stored = store->select<account>("SELECT * FROM account ORDER BY verified");
    ASSERT_TRUE(stored.ok()) << stored.errorText();
    EXPECT_EQ(*stored, (std::vector<account>{first, second}));

    auto nulls = store->select<account>("SELECT * FROM account WHERE nickname IS NULL");
    ASSERT_TRUE(nulls.ok());
    EXPECT_EQ(*nulls, (std::vector<account>{first})) << "an absent text is NULL, an empty one is not";

    second.nickname.reset();
    second.verified = 0;
    // Emptying the optional must write NULL over the stored empty text, not leave the column as it
    // was.
    ASSERT_TRUE(store->update(second).ok());
    ASSERT_TRUE(store->remove(first).ok());
    auto left = store->selectAll<account>();
    ASSERT_TRUE(left.ok());
    EXPECT_EQ(*left, (std::vector<account>{second}));
}

TEST_F(RecordStoreTest, ColumnsMapToFieldsByName)
{
    ASSERT_TRUE(store->insert(shop_row{5, 50, 2.5f, "thyme", "Herbs"}).ok());

    // Columns in another order, one the record does not name, and fields
    // with no column at all.
    auto partial = store->select<shop_row>(
        "SELECT category, 'extra' AS unknown_column, id, name FROM shop_row");
    ASSERT_TRUE(partial.ok()) << partial.errorText();
    ASSERT_EQ(partial->size(), 1u);
    // Item 50 and value 2.5 were stored but not selected, so both fields stay at 0. The unknown
    // column is skipped without an error.
    EXPECT_EQ(partial->front(), (shop_row{5, 0, 0.0f, "thyme", "Herbs"}));

    // NULL in a column leaves the field at its default.
    auto nulls = store->select<shop_row>("SELECT id, NULL AS item, NULL AS name FROM shop_row");
    ASSERT_TRUE(nulls.ok());
    EXPECT_EQ(nulls->front(), (shop_row{5, 0, 0.0f, "", ""}));

    // Computed columns read into fields through an alias.
    auto computed = store->select<shop_row>("SELECT max(id) + 1 AS id FROM shop_row");
    ASSERT_TRUE(computed.ok());
    // The highest id is 5, so the computed column gives 6.
    EXPECT_EQ(computed->front().id, 6);
}

TEST_F(RecordStoreTest, InsertOfAnExistingKeyFailsAndKeepsTheRow)
{
    ASSERT_TRUE(store->insert(shop_row{1, 10, 1.0f, "salt", "Spices"}).ok());
    auto again = store->insert(shop_row{1, 11, 2.0f, "pepper", "Spices"});
    ASSERT_FALSE(again.ok());
    EXPECT_NE(again.errorText().find("UNIQUE constraint failed"), std::string::npos) << again.errorText();
    // The first row must be unchanged: a repeated key is an error and never replaces what is
    // there.
    EXPECT_EQ(allRows(), (std::vector<shop_row>{{1, 10, 1.0f, "salt", "Spices"}}));
}

TEST_F(RecordStoreTest, KeylessRecordsCannotBeUpdatedOrRemoved)
{
    ASSERT_TRUE(store->createTable<keyless>().ok());
    ASSERT_TRUE(store->insert(keyless{1, "one"}).ok());

    // Both calls are made while the list is built, so by the first check each has had its chance
    // to touch the row. The "one" read back at the end shows that neither did.
    for (auto status : {store->update(keyless{1, "uno"}), store->remove(keyless{1, "one"})}) {
        ASSERT_FALSE(status.ok());
        EXPECT_NE(status.errorText().find("names no key field"), std::string::npos) << status.errorText();
    }
    auto rows = store->selectAll<keyless>();
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().name, "one");
}

TEST_F(RecordStoreTest, CreateTableMapsFieldTypesToColumnTypes)
{
    auto columns = store->select<TableColumn>("SELECT * FROM pragma_table_info(?) ORDER BY cid", "shop_row");
    ASSERT_TRUE(columns.ok()) << columns.errorText();
    EXPECT_EQ(*columns, (std::vector<TableColumn>{
                            {"id", "INTEGER", 1},
                            {"item", "INTEGER", 0},
                            {"value", "REAL", 0},
                            {"name", "TEXT", 0},
                            {"category", "TEXT", 0},
                        }));
}

TEST_F(RecordStoreTest, FloatFieldsKeepTheirExactValue)
{
    // SQLite keeps REAL values as doubles, and every float survives the trip to double and back
    // exactly. 16777217 is one more than 2 to the 24th and is rounded to 16777216 when the literal
    // becomes a float, so that is the value expected back.
    const float values[] = {0.1f, 1.0f / 3.0f, -2.75f, 16777217.0f, 1e-20f, 3.4e38f};
    int id = 0;
    for (float value : values)
        ASSERT_TRUE(store->insert(shop_row{++id, 0, value, "", ""}).ok());
    auto rows = allRows();
    ASSERT_EQ(rows.size(), std::size(values));
    // Ids were given out from 1 in array order and allRows() sorts by id, so row i belongs to
    // values[i]. The comparison is exact on purpose.
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].value, values[i]);
}
