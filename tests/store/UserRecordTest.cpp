/*
 * Checks how the store reads and changes the user table and how it builds the shopping category
 * list, with the whole app running headless. Rows are seeded into the database file while no app
 * runs; the app then starts on that file and the tests call the store's methods directly. Results
 * are read back from the database file, the panel history, the recorded requests and the
 * preferences. Tests that loop over cases stop the app and delete the database between cases,
 * because the cases share one data folder.
 */
#include "tests/support/app/AppHarness.h"

#include "app/dinevoManager.h"
#include "platform/prefs/PreferencesStore.h"
#include "store/dvLocalDatabase.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

// Stands for no date stored yet: an unforced UpdateVerifiedDate replaces it, but leaves a real
// date such as 202401021530 alone.
const char* const unknownDate = "000000000000";

bz_user user(const std::string& id, int verified, const std::string& date = unknownDate)
{
    return bz_user{id, "Name " + id, id + "@example.org", "", "", 1, verified, date};
}

// The store on a user table seeded before the app starts.
class UserRecord : public ::testing::Test {
protected:
    // Seeding has to come before the start, since it writes to the files the app then opens.
    void startWith(const std::vector<bz_user>& users)
    {
        app.markOnboardingSeen();
        for (const bz_user& row : users)
            app.seedUser(row);
        // Keys of the maker's earlier app, which a stored date clears.
        app.setPreference("_qzvemail", 1);
        app.setPreference("_qzvsecret", 1);
        app.start();
        app.step(2);
        // Forgets what the start itself sent, so later request checks see only what the tested
        // call caused.
        app.backend().clearRequests();
    }

    dvLocalDatabase& store() { return app.store(); }

    AppHarness app;
};

TEST_F(UserRecord, ReadsFollowTheSingleUserRule)
{
    struct Case {
        const char* what;
        std::vector<bz_user> rows;
        int count;
        bool verified;
        std::string id;
        std::string email;
    };
    // A single row gives its id and email whether verified or not. With no row or two rows the id
    // is empty and the email is UNKNOWN, and two verified rows still count as not verified.
    const Case cases[] = {
        {"empty table", {}, 0, false, "", "UNKNOWN"},
        {"one unverified row", {user("a", 0)}, 1, false, "a", "a@example.org"},
        {"one verified row", {user("a", 1)}, 1, true, "a", "a@example.org"},
        {"two verified rows", {user("a", 1), user("b", 1)}, 2, false, "", "UNKNOWN"},
    };
    for (const Case& c : cases) {
        if (app.isRunning())
            app.stop();
        // Seeding adds to a database that is already there, so without this the rows of earlier
        // cases would pile up. A case without rows seeds nothing, and the app then starts with no
        // database file.
        std::remove(app.databasePath().c_str());
        startWith(c.rows);
        EXPECT_EQ(store().GetNumberUsers(), c.count) << c.what;
        EXPECT_EQ(store().CheckVerfiedEmail(), c.verified) << c.what;
        EXPECT_EQ(store().GetUserID(), c.id) << c.what;
        EXPECT_EQ(store().GetUserEmail(), c.email) << c.what;
        // The list in memory holds all the rows, even where the getters above refuse to choose
        // one.
        EXPECT_EQ(store().bz_users.size(), c.rows.size()) << c.what;
    }
}

TEST_F(UserRecord, UpdatesChangeNothingWithoutExactlyOneUser)
{
    // Both ways to miss the single user are tried: none and two. The two are unverified, so a
    // wrong write would show in their flags.
    for (const auto& rows : {std::vector<bz_user>{}, std::vector<bz_user>{user("a", 0), user("b", 0)}}) {
        if (app.isRunning())
            app.stop();
        std::remove(app.databasePath().c_str());
        startWith(rows);
        auto history = app.historyIds();

        store().UpdateVerifiedEmail();
        // Forced on purpose: even then the date must not be written without exactly one user.
        store().UpdateVerifiedDate("202405061230", true);
        app.step(2);

        EXPECT_EQ(app.userRows().size(), rows.size());
        for (const bz_user& row : app.userRows()) {
            EXPECT_EQ(row.verified, 0);
            EXPECT_EQ(row.verifieddate, unknownDate);
        }
        EXPECT_TRUE(app.backend().requests().empty());
        EXPECT_EQ(app.historyIds(), history);
        // The old keys go only when a date is stored, so here they must remain.
        EXPECT_TRUE(app.preferences().hasKey("_qzvemail"));
    }
}

TEST_F(UserRecord, AddUserKeepsOneRowOpensTheCategoriesAndClearsTheHistory)
{
    startWith({user("old", 1), user("older", 0)});
    app.manager().addSignIn();
    // Two sign-in entries have to be there first, or the later check for a history of just panel 1
    // would prove little.
    ASSERT_EQ(app.historyIds(), (std::vector<int>{12, 13}));

    // The first call replaces both seeded rows and the second replaces u1, so only u2 is left.
    store().AddUser("u1", "Sam", "sam@example.org", "AB1", "0123", 1, 0, unknownDate);
    store().AddUser("u2", "Alex", "alex@example.org", "", "", 2, 1, "202401021530");

    auto rows = app.userRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].userid, "u2");
    EXPECT_EQ(rows[0].username, "Alex");
    EXPECT_EQ(rows[0].email, "alex@example.org");
    EXPECT_EQ(rows[0].measuring, 2);
    EXPECT_EQ(rows[0].verified, 1);
    EXPECT_EQ(rows[0].verifieddate, "202401021530");
    EXPECT_EQ(app.historyIds(), std::vector<int>{1});
    EXPECT_TRUE(app.manager().isLoggedIn);
}

TEST_F(UserRecord, AddUserLeavesTheOnboardingFirst)
{
    // Starts without startWith, which would mark the onboarding as seen and keep it from opening.
    app.start();
    app.step(2);
    ASSERT_TRUE(app.manager()._onboard);

    store().AddUser("u1", "Sam", "sam@example.org", "", "", 1, 1, "202401021530");

    EXPECT_FALSE(app.manager()._onboard);
    EXPECT_TRUE(app.preferences().hasKey("viewedonboarding"));
    EXPECT_EQ(app.historyIds(), std::vector<int>{1});
}

TEST_F(UserRecord, UpdateVerifiedEmailMarksTheRowAndTellsTheServer)
{
    startWith({user("u1", 0)});
    app.manager().addSignIn();
    // The line breaks and spaces around the date must be gone from the stored row, which is
    // checked for exactly 202405061230.
    app.backend().on("/updateUserVerified.php").reply("\n 202405061230 \n");

    store().UpdateVerifiedEmail();
    // Gives the request and its answer frames to pass through before the row is read.
    app.step(3);

    auto requests = app.backend().requestsTo("/updateUserVerified.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fields(),
              (std::vector<platform::FormField>{{"key", AppHarness::apiKey}, {"userid", "u1"}}));
    auto rows = app.userRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].verified, 1);
    EXPECT_EQ(rows[0].verifieddate, "202405061230");
    EXPECT_EQ(app.shownPanel(), 1);
    EXPECT_FALSE(app.preferences().hasKey("_qzvemail"));
    EXPECT_FALSE(app.preferences().hasKey("_qzvsecret"));
}

TEST_F(UserRecord, UpdateVerifiedEmailOnAVerifiedRowDoesNothing)
{
    startWith({user("u1", 1, "202401021530")});
    app.manager().addSignIn();

    store().UpdateVerifiedEmail();
    app.step(3);

    EXPECT_TRUE(app.backend().requests().empty());
    // The sign-in panel stays on top, where a fresh verification would have led to panel 1.
    EXPECT_EQ(app.shownPanel(), 13);
}

TEST_F(UserRecord, VerificationDateIsWrittenOnceUnlessForced)
{
    // The row is verified but has no date yet, so the first unforced call is allowed to write one.
    startWith({user("u1", 1)});

    store().UpdateVerifiedDate("202401021530", false);
    EXPECT_EQ(app.userRows()[0].verifieddate, "202401021530");
    EXPECT_FALSE(app.preferences().hasKey("_qzvemail"));
    EXPECT_FALSE(app.preferences().hasKey("_qzvsecret"));

    // The clean-up was saved at once, not only kept in memory.
    auto saved = platform::PreferencesStore::open(app.preferencesPath());
    EXPECT_FALSE(saved.hasKey("_qzvemail"));

    // Puts the key back to show which calls clean up: the refused one below leaves it, the forced
    // one removes it.
    app.setPreference("_qzvemail", 1);
    store().UpdateVerifiedDate("209912312359", false);
    EXPECT_EQ(app.userRows()[0].verifieddate, "202401021530");
    EXPECT_TRUE(app.preferences().hasKey("_qzvemail"));

    store().UpdateVerifiedDate("209912312359", true);
    EXPECT_EQ(app.userRows()[0].verifieddate, "209912312359");
    EXPECT_FALSE(app.preferences().hasKey("_qzvemail"));
}

TEST_F(UserRecord, DeleteUserEmptiesTheTable)
{
    // Two rows, because deleting must work even where the single-user reads give up.
    startWith({user("a", 1), user("b", 1)});
    store().DeleteUser();
    EXPECT_TRUE(app.userRows().empty());
    EXPECT_EQ(store().GetNumberUsers(), 0);
}

TEST_F(UserRecord, TextsWithQuotesAreStoredUnchanged)
{
    startWith({});
    // The apostrophe and the SQL text would break or change a statement built by joining strings;
    // the name must come back exactly as given.
    const std::string name = "Nan's \"Best\" Ribs'; DROP TABLE bz_user; --";
    store().AddUser("id'1", name, "o'neil@example.org", "", "", 1, 0, unknownDate);

    auto rows = app.userRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].userid, "id'1");
    EXPECT_EQ(rows[0].username, name);
    EXPECT_EQ(store().GetUserEmail(), "o'neil@example.org");
}

TEST_F(UserRecord, ShoppingCategoriesComeFromTheStoredRows)
{
    struct Case {
        const char* what;
        std::vector<bz_shopping> rows;
        std::vector<std::string> before;
        std::vector<std::string> after;
    };
    // Stored rows replace the old list: Veg, Meat, Veg, veg become Veg, Meat, veg, so upper and
    // lower case count as different, and Other is put last. With an empty table the old list
    // stays, and Other is appended only if missing, not moved.
    const Case cases[] = {
        {"empty table keeps the list", {}, {"Meat"}, {"Meat", "Other"}},
        {"empty table, Other present", {}, {"Other", "Meat"}, {"Other", "Meat"}},
        {"rows in stored order, each once",
         {{1, 1, 1, "", "", 1, "a", 0, "Veg"}, {2, 2, 1, "", "", 1, "b", 0, "Meat"},
          {3, 3, 1, "", "", 1, "c", 0, "Veg"}, {4, 4, 1, "", "", 1, "d", 0, "veg"}},
         {"Old"},
         {"Veg", "Meat", "veg", "Other"}},
        {"Other among the rows goes last", {{1, 1, 1, "", "", 1, "a", 0, "Other"}, {2, 2, 1, "", "", 1, "b", 0, "Meat"}},
         {}, {"Meat", "Other"}},
    };
    for (const Case& c : cases) {
        if (app.isRunning())
            app.stop();
        std::remove(app.databasePath().c_str());
        for (const bz_shopping& row : c.rows)
            app.seedShoppingRow(row);
        startWith({});
        // Set after the start, so that the list under test is this one and not what the start left
        // there.
        app.manager()._categories = c.before;
        store().getAllShoppingCategories();
        EXPECT_EQ(app.manager()._categories, c.after) << c.what;
    }
}

} // namespace
} // namespace brazzly
