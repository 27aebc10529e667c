// Operations of the local store that write more than one statement: when
// one statement fails (a trigger stands in for a full disk or a damaged
// page), every table is left as it was and a debug line says what failed.

#include "tests/support/app/AppHarness.h"

#include "platform/runtime/DebugLogCapture.h"
#include "store/dvLocalDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace brazzly {
namespace {

// Passed as the row's id to have the store pick one: with rows 1 to 4 in place, the new row below
// is stored as 5.
constexpr int nextId = -99999999;

class AllOrNothingWrites : public ::testing::Test {
protected:
    // Users and shopping rows are seeded before the app starts, while the plural needs the open
    // store and so comes last. It has the id and item of row 1, so adding to that row or clearing
    // the list touches both tables.
    void SetUp() override
    {
        app.markOnboardingSeen();
        app.seedUser(bz_user{"uid-1", "Sam", "sam@example.org", "", "", 1, 1, "202401021530"});
        app.seedShoppingRow(bz_shopping{1, 12, 5, "g", "", 600, "pork rib", 0, "Meat"});
        app.seedShoppingRow(bz_shopping{2, 30, 5, "", "", 1, "onion", 0, "Veg"});
        // Two rows of one item and recipe: deleting them takes two statements.
        app.seedShoppingRow(bz_shopping{3, 44, 8, "", "", 1, "foil", 0, "Other"});
        app.seedShoppingRow(bz_shopping{4, 44, 8, "", "", 2, "foil", 0, "Other"});
        app.start();
        app.step(2);
        ASSERT_TRUE(store().dynamicDB->insert(bz_shopping_plural{1, 12, "pork ribs"}));
    }

    dvLocalDatabase& store() { return app.store(); }

    // Every row of every table, as text.
    std::string tables()
    {
        std::ostringstream out;
        auto& db = *store().dynamicDB;
        auto users = db.select<bz_user>("SELECT * FROM bz_user");
        // The fixed order makes two dumps comparable as plain text.
        auto rows = db.select<bz_shopping>("SELECT * FROM bz_shopping ORDER BY id");
        auto plurals = db.select<bz_shopping_plural>("SELECT * FROM bz_shopping_plural ORDER BY id");
        if (!users || !rows || !plurals)
            return "unreadable";
        for (const bz_user& u : *users)
            out << "user " << u.userid << ' ' << u.username << ' ' << u.email << ' ' << u.verified << '\n';
        for (const bz_shopping& r : *rows)
            out << "row " << r.id << ' ' << r.item << ' ' << r.recipeid << ' ' << r.value << ' ' << r.name << ' '
                << r.state << ' ' << r.category << '\n';
        for (const bz_shopping_plural& p : *plurals)
            out << "plural " << p.id << ' ' << p.item << ' ' << p.plural << '\n';
        return out.str();
    }

    AppHarness app;
};

// Each case sets a trigger that aborts one statement, runs the operation and compares the tables
// with a dump taken just before. Because nothing may change, all cases start from the same rows.
TEST_F(AllOrNothingWrites, AFailedStatementLeavesEveryTableAsItWas)
{
    struct Case {
        const char* what;
        // Makes the operation's second statement (or a later one) fail.
        const char* failure;
        // Gets the store as an argument, so the table of cases needs no captures.
        std::function<void(dvLocalDatabase&)> operation;
        const char* logged;
    };
    // The triggers are aimed past the first write. With the two foil rows, for example, only the
    // row with id 4 refuses to go, so row 3 has to come back if it was deleted first.
    const Case cases[] = {
        {"a new user replacing the old one",
         "CREATE TRIGGER failing BEFORE INSERT ON bz_user BEGIN SELECT RAISE(ABORT, 'disk full'); END",
         [](dvLocalDatabase& s) { s.AddUser("uid-2", "Alex", "alex@example.org", "", "", 1, 0, "000000000000"); },
         "storing the user failed"},
        {"a new shopping row and its plural",
         "CREATE TRIGGER failing BEFORE INSERT ON bz_shopping_plural BEGIN SELECT RAISE(ABORT, 'disk full'); END",
         [](dvLocalDatabase& s) { s.InsertShoppingRecord(50, 5, 2, "", "", "lime", "limes", "Veg", nextId, 0); },
         "adding item 50 of recipe 5 failed"},
        {"more of a row already on the list",
         "CREATE TRIGGER failing BEFORE UPDATE ON bz_shopping_plural BEGIN SELECT RAISE(ABORT, 'disk full'); END",
         [](dvLocalDatabase& s) { s.InsertShoppingRecord(12, 5, 600, "g", "", "pork rib", "ribs", "Meat", nextId, 0); },
         "adding item 12 of recipe 5 failed"},
        {"deleting two rows of one item",
         "CREATE TRIGGER failing BEFORE DELETE ON bz_shopping WHEN OLD.id = 4 "
         "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
         [](dvLocalDatabase& s) { s.deleteShoppingRecord(8, 44); },
         "deleting item 44 of recipe 8 failed"},
        {"deleting the whole list",
         "CREATE TRIGGER failing BEFORE DELETE ON bz_shopping_plural BEGIN SELECT RAISE(ABORT, 'disk full'); END",
         [](dvLocalDatabase& s) { s.deleteAllShoppingRecords(); },
         "deleting the shopping list failed"},
        {"a batch whose third write fails",
         "CREATE TRIGGER failing BEFORE INSERT ON bz_shopping WHEN NEW.item = 63 "
         "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
         [](dvLocalDatabase& s) {
             // The bun is added and row 1 grows by 100 before item 63 fails, and both must be
             // undone. Item 64 would pass the trigger, yet it must not be kept either. The batch
             // ends with the lambda, before the tables are read again.
             dvLocalDatabase::WriteBatch batch(&s);
             s.InsertShoppingRecord(61, 9, 1, "", "", "bun", "", "Pantry", nextId, 0);
             s.InsertShoppingRecord(12, 5, 100, "g", "", "pork rib", "", "Meat", nextId, 0);
             s.InsertShoppingRecord(63, 9, 1, "", "", "pickle", "", "Pantry", nextId, 0);
             s.InsertShoppingRecord(64, 9, 1, "", "", "slaw", "", "Pantry", nextId, 0);
         },
         "none of it was kept"},
    };
    for (const Case& c : cases) {
        const std::string before = tables();
        ASSERT_TRUE(store().dynamicDB->database().exec(c.failure)) << c.what;
        // Cleared after the trigger is set, so the lines found below come from the operation.
        app.log().clear();

        c.operation(store());

        EXPECT_EQ(tables(), before) << c.what;
        EXPECT_TRUE(app.log().contains(c.logged)) << c.what;
        EXPECT_TRUE(app.log().contains("disk full")) << c.what;
        // A transaction left open would take in the statements of the following cases.
        EXPECT_FALSE(store().dynamicDB->database().inTransaction()) << c.what;
        // Every case uses the same trigger name, so the next CREATE TRIGGER would fail if this one
        // stayed.
        ASSERT_TRUE(store().dynamicDB->database().exec("DROP TRIGGER failing")) << c.what;
    }
}

// Nested batches act as one: the end of the inner batch commits nothing, and the writes of both
// are kept when the outer one goes out of scope.
TEST_F(AllOrNothingWrites, ABatchKeepsEveryWriteOnceItEnds)
{
    {
        dvLocalDatabase::WriteBatch batch(&store());
        store().InsertShoppingRecord(61, 9, 1, "", "", "bun", "buns", "Pantry", nextId, 0);
        {
            dvLocalDatabase::WriteBatch inner(&store()); // joins the outer one
            // Item 12 of recipe 5 is already row 1, so the amount is added to it, 600 + 100 = 700,
            // and no new row appears.
            store().InsertShoppingRecord(12, 5, 100, "g", "", "pork rib", "pork ribs", "Meat", nextId, 0);
        }
        EXPECT_TRUE(store().dynamicDB->database().inTransaction()) << "kept only when the outer batch ends";
    }
    EXPECT_FALSE(store().dynamicDB->database().inTransaction());
    // The bun's plural carries the id of its shopping row, 5, and not the next free number in its
    // own table.
    EXPECT_EQ(tables(), "user uid-1 Sam sam@example.org 1\n"
                        "row 1 12 5 700 pork rib 0 Meat\n"
                        "row 2 30 5 1 onion 0 Veg\n"
                        "row 3 44 8 1 foil 0 Other\n"
                        "row 4 44 8 2 foil 0 Other\n"
                        "row 5 61 9 1 bun 0 Pantry\n"
                        "plural 1 12 pork ribs\n"
                        "plural 5 61 buns\n");
}

} // namespace
} // namespace brazzly
