/*
 * Builds the server's SQLite tables, upgrades older files in place and tells from the file itself
 * whether loading ever finished. For a new file, prepareFile comes before the loading transaction;
 * inside it create makes the tables, the catalogue's rows go in, and markReady stamps the version
 * that isReady later compares. watchCatalogue and countUsageByDay come after that and suit new and
 * old files alike, because they test for what exists before adding to it. Nothing is kept in
 * memory between calls: what has been done is recorded in the database behind the given store.
 */
#include "server/ServerSchema.h"

#include "platform/sqlite/SqliteTransaction.h"

#include <string>

namespace server {

namespace {

// Tables stand before the tables that refer to them. "desc" and "ignore" are quoted because they
// are SQL keywords. There is no IF NOT EXISTS, so running this on a file that already has the
// tables fails. What was added later, such as survey.saved_day and ingredient_usage_day, is made
// by countUsageByDay instead, so that new and old files get it by the same path.
constexpr const char* schema = R"sql(
CREATE TABLE shopping_category (
    id INTEGER PRIMARY KEY,
    category TEXT NOT NULL,
    position INTEGER NOT NULL
);
CREATE TABLE ingredient (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    plural TEXT NOT NULL,
    category_id INTEGER NOT NULL REFERENCES shopping_category(id)
);
CREATE TABLE recipe (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    synopsis TEXT NOT NULL,
    image TEXT NOT NULL,
    thumbnail TEXT NOT NULL,
    video TEXT NOT NULL,
    blogurl TEXT NOT NULL,
    preptime TEXT NOT NULL,
    prep_time INTEGER NOT NULL,
    cooktime TEXT NOT NULL,
    cook_time INTEGER NOT NULL,
    totaltime TEXT NOT NULL,
    total_time INTEGER NOT NULL,
    serves TEXT NOT NULL,
    "desc" TEXT NOT NULL
);
CREATE TABLE recipe_line (
    recipe_id INTEGER NOT NULL REFERENCES recipe(id),
    position INTEGER NOT NULL,
    heading TEXT NOT NULL,
    item INTEGER NOT NULL REFERENCES ingredient(id),
    value REAL NOT NULL,
    valueDisplay TEXT NOT NULL,
    type TEXT NOT NULL,
    "ignore" TEXT NOT NULL,
    optional TEXT NOT NULL,
    showname TEXT NOT NULL,
    showplural TEXT NOT NULL,
    ingorder INTEGER NOT NULL,
    PRIMARY KEY (recipe_id, position)
);
CREATE TABLE recipe_link (
    recipe_id INTEGER NOT NULL REFERENCES recipe(id),
    position INTEGER NOT NULL,
    recipename TEXT NOT NULL,
    PRIMARY KEY (recipe_id, position)
);
CREATE TABLE recipe_category (
    id INTEGER PRIMARY KEY,
    category TEXT NOT NULL,
    image TEXT NOT NULL,
    catorder INTEGER NOT NULL
);
CREATE TABLE category_recipe (
    category_id INTEGER NOT NULL REFERENCES recipe_category(id),
    recipe_id INTEGER NOT NULL REFERENCES recipe(id),
    position INTEGER NOT NULL,
    recorder INTEGER NOT NULL,
    hidden INTEGER NOT NULL,
    PRIMARY KEY (category_id, recipe_id)
);
CREATE TABLE cooking_time (
    id INTEGER PRIMARY KEY,
    title TEXT NOT NULL,
    position INTEGER NOT NULL,
    from_minutes INTEGER NOT NULL,
    to_minutes INTEGER NOT NULL
);
CREATE TABLE content_row (
    id INTEGER PRIMARY KEY,
    page TEXT NOT NULL,
    tag TEXT NOT NULL,
    content TEXT NOT NULL,
    contorder INTEGER NOT NULL
);
CREATE INDEX content_row_page ON content_row (page, contorder);
CREATE TABLE picture (
    path TEXT PRIMARY KEY,
    width INTEGER NOT NULL,
    height INTEGER NOT NULL,
    caption TEXT NOT NULL
);
CREATE TABLE app_user (
    userid TEXT PRIMARY KEY,
    username TEXT NOT NULL,
    email TEXT NOT NULL,
    postcode TEXT NOT NULL,
    phonenumber TEXT NOT NULL,
    measuring INTEGER NOT NULL,
    verified INTEGER NOT NULL,
    verifieddate TEXT NOT NULL
);
CREATE TABLE survey (
    userid TEXT PRIMARY KEY,
    comment TEXT NOT NULL,
    recipes INTEGER NOT NULL,
    shoppinglist INTEGER NOT NULL,
    easeofuse INTEGER NOT NULL,
    layout INTEGER NOT NULL,
    price INTEGER NOT NULL
);
CREATE TABLE ingredient_usage (
    item INTEGER PRIMARY KEY REFERENCES ingredient(id),
    times_added INTEGER NOT NULL
);
CREATE TABLE store_visit (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    visited TEXT NOT NULL
);
)sql";

} // namespace

// A new SQLite file has user_version 0, which differs from version, so it counts as not ready. The
// comparison is exact: a file stamped with a higher number is not ready either.
platform::Result<bool> ServerSchema::isReady(platform::RecordStore& store)
{
    auto statement = store.database().prepare("PRAGMA user_version");
    if (!statement)
        return statement.error();
    auto step = statement->step();
    if (!step)
        return step.error();
    return *step == platform::SqliteStep::row && statement->columnInt(0) == version;
}

platform::Status ServerSchema::create(platform::RecordStore& store)
{
    return store.database().exec(schema);
}

platform::Status ServerSchema::markReady(platform::RecordStore& store)
{
    return store.database().exec("PRAGMA user_version = " + std::to_string(version) + ";");
}

// SQLite cannot switch to or from WAL while a transaction is open, so this cannot move into
// create. The mode is stored in the file and stays for later connections.
platform::Status ServerSchema::prepareFile(platform::RecordStore& store)
{
    return store.database().exec("PRAGMA journal_mode = WAL;");
}

namespace {

// What a trigger writes in catalogue_change for one row: the recipe and
// the recipe category it touched, or NULL where the row cannot say (a key
// that changed, a table whose rows touch many answers).
struct ChangedKeys {
    // These are SQL expressions pasted into the trigger's SELECT, not values; the text NULL
    // becomes an SQL NULL in the change row.
    std::string recipe = "NULL";
    std::string category = "NULL";
};

// A CASE without ELSE gives NULL when no branch matches. For "id" an update that leaves id at 5
// logs 5, and one that turns 5 into 6 logs NULL, since a single column cannot name both.
std::string sameOrNull(const std::string& column)
{
    return "CASE WHEN OLD." + column + " = NEW." + column + " THEN NEW." + column + " END";
}

// Picks the key expressions for one table and one kind of change. Tables without a branch here,
// such as ingredient or picture, keep NULL for both keys, so their changes are logged by table
// name alone.
ChangedKeys keysOf(const std::string& table, const std::string& change)
{
    // A DELETE trigger has no NEW row and an INSERT trigger has no OLD row; naming the wrong one
    // makes CREATE TRIGGER fail.
    const std::string row = change == "DELETE" ? "OLD." : "NEW.";
    const bool update = change == "UPDATE";
    ChangedKeys keys;
    if (table == "recipe") {
        keys.recipe = update ? sameOrNull("id") : row + "id";
    } else if (table == "recipe_line" || table == "recipe_link") {
        keys.recipe = update ? sameOrNull("recipe_id") : row + "recipe_id";
    } else if (table == "category_recipe") {
        // The recipe is named only if neither key changed. Moving recipe 7 from category 2 to 3
        // logs category 3 with a NULL recipe, and the NULL is what shows that the row cannot tell
        // everything it touched.
        keys.recipe = update ? "CASE WHEN OLD.category_id = NEW.category_id THEN " + sameOrNull("recipe_id") + " END"
                             : row + "recipe_id";
        keys.category = row + "category_id";
    }
    return keys;
}

} // namespace

namespace {

struct ColumnCount {
    int count = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("count", count);
    }
};

} // namespace

// Can run at every start: the column is looked for first, and the table and indexes are made with
// IF NOT EXISTS. The survey and store_visit tables must exist already.
platform::Status ServerSchema::countUsageByDay(platform::RecordStore& store)
{
    // SQLite's ADD COLUMN has no IF NOT EXISTS and fails on a duplicate, so the column is looked
    // up beforehand.
    auto dated = store.select<ColumnCount>(
        "SELECT COUNT(*) AS count FROM pragma_table_info('survey') WHERE name = 'saved_day'");
    if (!dated)
        return dated.error();
    if (dated->empty() || dated->front().count == 0) {
        // A NOT NULL column can be added to a table only with a default that is not NULL; surveys
        // already stored get the empty day.
        if (auto added = store.database().exec("ALTER TABLE survey ADD COLUMN saved_day TEXT NOT NULL DEFAULT ''");
            !added)
            return added;
    }
    // The primary key starts with item and so does not help a search by day alone, which is why
    // day has an index of its own.
    return store.database().exec("CREATE TABLE IF NOT EXISTS ingredient_usage_day ("
                                 " item INTEGER NOT NULL REFERENCES ingredient(id),"
                                 " day TEXT NOT NULL,"
                                 " times_added INTEGER NOT NULL,"
                                 " PRIMARY KEY (item, day));"
                                 "CREATE INDEX IF NOT EXISTS ingredient_usage_day_day ON ingredient_usage_day (day);"
                                 "CREATE INDEX IF NOT EXISTS store_visit_visited ON store_visit (visited);");
}

// The triggers need the catalogue tables to exist. Set up before the load, they would also log
// each imported row as a change.
platform::Status ServerSchema::watchCatalogue(platform::RecordStore& store)
{
    // The CHECK holds catalogue_version to a single row with id 1, and INSERT OR IGNORE leaves a
    // counter that is already running alone. The keys in catalogue_change have no foreign key, so
    // a deleted recipe can still be named there.
    std::string sql = "CREATE TABLE IF NOT EXISTS catalogue_version (id INTEGER PRIMARY KEY CHECK (id = 1), "
                      "version INTEGER NOT NULL);"
                      "INSERT OR IGNORE INTO catalogue_version (id, version) VALUES (1, 0);"
                      "CREATE TABLE IF NOT EXISTS catalogue_change (version INTEGER PRIMARY KEY, "
                      "what TEXT NOT NULL, recipe_id INTEGER, category_id INTEGER);"
                      // The lists of a recipe's categories are found from the recipe.
                      "CREATE INDEX IF NOT EXISTS category_recipe_recipe ON category_recipe (recipe_id);";
    // Each table gets three triggers, one for each kind of change. They run per row, so an UPDATE
    // of two recipes at version 7 logs versions 8 and 9.
    for (const char* table : catalogueTables) {
        for (const std::string change : {"INSERT", "UPDATE", "DELETE"}) {
            // Files made before the change log only counted.
            sql += std::string("DROP TRIGGER IF EXISTS ") + table + "_" + change + "_counted;";
            ChangedKeys keys = keysOf(table, change);
            // The counter goes up first and the log row then reads it, so both carry the same new
            // version. IF NOT EXISTS keeps a trigger that is already in the file: changing this
            // body has no effect on existing files unless the old trigger is dropped or the name
            // changes.
            sql += std::string("CREATE TRIGGER IF NOT EXISTS ") + table + "_" + change + "_logged AFTER " + change +
                   " ON " + table +
                   " BEGIN UPDATE catalogue_version SET version = version + 1 WHERE id = 1;"
                   " INSERT OR REPLACE INTO catalogue_change (version, what, recipe_id, category_id)"
                   " SELECT version, '" + table + "', " + keys.recipe + ", " + keys.category +
                   " FROM catalogue_version WHERE id = 1; END;";
        }
    }
    // Taking the write lock at the start and making everything in one transaction keeps other
    // writers from changing the catalogue between the DROP of an old trigger and the CREATE of its
    // successor.
    auto transaction = platform::SqliteTransaction::beginImmediate(store.database());
    if (!transaction)
        return transaction.error();
    if (auto made = store.database().exec(sql); !made)
        return made;
    return transaction->commit();
}

} // namespace server
