/*
 * Answers catalogue questions from SQLite and reports which parts of the catalogue changed since a
 * known version. Apart from import, which writes through the caller's store, each method leases a
 * connection from m_pool for its own duration and returns finished records, so nothing refers to
 * the connection afterwards. Small reads go through the store's select; the bulk reads that take
 * an Only go through withOnlyReads, OnlyReads and selectOnly, which find columns once per query.
 * Change tracking rests on the catalogue_version and catalogue_change tables, so
 * ServerSchema::watchCatalogue must have run on the file before version or changesSince is called.
 */
#include "server/SqliteCatalogueStore.h"

#include "server/CatalogueImport.h"
#include "server/CatalogueRows.h"
#include "server/OnlyReads.h"

#include "api/itemsMap.h"
#include "api/recipelinkMap.h"
#include "server/FormFields.h"
#include "server/PlainFields.h"

#include <algorithm>
#include <map>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <unordered_set>

namespace server {

namespace {

using platform::SqliteValue;

// The row structs here list their members in fields under the column names of the query, so
// renaming a column or an AS alias means changing the string there too.
struct VersionRow {
    std::int64_t version = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("version", version);
    }
};

// One row of catalogue_change. A plain int cannot hold NULL, so each key travels with a flag:
// recipe_id 0 with has_recipe 0 means the log names no recipe, not that it names recipe 0.
struct ChangeRow {
    std::int64_t version = 0;
    std::string what;
    int recipe_id = 0;
    int has_recipe = 0;
    int category_id = 0;
    int has_category = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("version", version);
        v("what", what);
        v("recipe_id", recipe_id);
        v("has_recipe", has_recipe);
        v("category_id", category_id);
        v("has_category", has_category);
    }
};

struct IdRow {
    int id = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
    }
};

struct FirstCategoryRow {
    int recipe_id = 0;
    int category_id = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("recipe_id", recipe_id);
        v("category_id", category_id);
    }
};

// The condition that limits a query to some ids: the ids travel as one
// JSON list in parameter 1, whatever their number.
std::string onlyThese(const std::string& column, const CatalogueStore::Only& only)
{
    // Without a list the condition is the constant 1, which is true for each row and has no
    // parameter. An empty list is different: it becomes "[]" and matches nothing.
    return only ? column + " IN (SELECT value FROM json_each(?1))" : "1";
}

// Writes the ids as a JSON array for json_each: 3 and 7 give "[3,7]", no ids give "[]". One text
// parameter keeps the SQL the same for lists of different length and clear of SQLite's limit on
// bound parameters.
std::string idList(const std::vector<int>& ids)
{
    std::string list = "[";
    for (std::size_t i = 0; i < ids.size(); ++i)
        list += (i ? "," : "") + std::to_string(ids[i]);
    return list + "]";
}

// Fills a record's fields from the columns of the same names, found once
// for the whole query: the reads below return hundreds of thousands of
// rows, and a look-up of every field's column on every row was most of
// their time.
class ColumnsOnce {
public:
    // Keeps a reference to the statement, which must therefore outlive this object. One object
    // serves one query and one record type, since the column numbers it remembers belong to both.
    explicit ColumnsOnce(const platform::SqliteStatement& statement) : m_statement(statement) {}

    // The first record looks the columns up while it is filled; later records reuse the numbers by
    // position. This works only if fields visits the same members in the same order for each
    // record: a member visited conditionally would shift those after it onto the wrong columns.
    template <class Record>
    void read(Record& record)
    {
        m_next = 0;
        record.fields(*this);
        m_mapped = true;
    }

    template <class Field>
    void operator()(const char* name, Field& field)
    {
        // A name the query does not return is remembered as -1, so the positions of the fields
        // after it still match.
        if (!m_mapped)
            m_columns.push_back(m_statement.columnIndex(name).value_or(-1));
        const int column = m_columns[m_next++];
        // The field keeps the default its record was made with.
        if (column < 0)
            return;
        // Chosen at compile time from the member's type; a type not listed here is read as text.
        if constexpr (std::is_same_v<Field, int>)
            field = m_statement.columnInt(column);
        else if constexpr (std::is_same_v<Field, std::int64_t>)
            field = m_statement.columnInt64(column);
        else if constexpr (std::is_same_v<Field, float>)
            field = static_cast<float>(m_statement.columnDouble(column));
        else if constexpr (std::is_same_v<Field, double>)
            field = m_statement.columnDouble(column);
        else
            field = m_statement.columnText(column);
    }

private:
    const platform::SqliteStatement& m_statement;
    std::vector<int> m_columns;
    std::size_t m_next = 0;
    bool m_mapped = false;
};

// Runs a query whose condition came from onlyThese and collects its rows. The SQL and `only` must
// agree: with a list the text contains ?1, without one it does not.
template <class Record>
platform::Result<std::vector<Record>> selectOnly(platform::RecordStore& store, const std::string& sql,
                                                 const CatalogueStore::Only& only)
{
    auto statement = store.database().prepare(sql);
    if (!statement)
        return statement.error();
    // Without a list the SQL has no parameter 1, and binding one would be an out-of-range error.
    if (only) {
        if (auto bound = statement->bindText(1, idList(*only)); !bound)
            return bound.error();
    }
    std::vector<Record> rows;
    ColumnsOnce columns(*statement);
    for (;;) {
        auto step = statement->step();
        if (!step)
            return step.error();
        // Anything but a row means the query is done, so this is the normal way out; an error part
        // way drops the rows read so far.
        if (*step != platform::SqliteStep::row)
            return rows;
        // The record is built in place at the end of the vector and filled there, which spares a
        // copy for each row.
        columns.read(rows.emplace_back());
    }
}

// The query must read its ids from ?1 as a JSON list and call its result column id, because IdRow
// is filled by that name.
platform::Result<std::vector<int>> idsOf(platform::RecordStore& store, const std::string& sql,
                                         const std::vector<int>& ids)
{
    auto rows = store.select<IdRow>(sql, idList(ids));
    if (!rows)
        return rows.error();
    std::vector<int> found;
    found.reserve(rows->size());
    for (const IdRow& row : *rows)
        found.push_back(row.id);
    return found;
}

// The SQLite words for OnlyReads.
struct OnlyReader {
    // Columns of a recipe line, with l standing for recipe_line and i for ingredient; a query
    // using them must give the tables these aliases. "ignore" is quoted because it is an SQL
    // keyword.
    static constexpr const char* lineColumns = "l.heading, l.item, l.value, l.valueDisplay, l.type, l.\"ignore\", "
                                               "l.optional, i.name, i.plural, l.ingorder, l.showname, l.showplural";
    static constexpr const char* byName = "r.name";

    // Borrowed from the lease in withOnlyReads, so a reader must not be kept beyond that call.
    platform::RecordStore& store;

    template <class Record>
    platform::Result<std::vector<Record>> rows(const std::string& sql, const CatalogueStore::Only& only)
    {
        return selectOnly<Record>(store, sql, only);
    }

    static std::string where(const std::string& column, const CatalogueStore::Only& only)
    {
        return onlyThese(column, only);
    }
};

// Runs `work` on OnlyReads over a leased connection.
template <class Work>
auto withOnlyReads(ConnectionPool& pool, Work work) -> decltype(work(std::declval<OnlyReads<OnlyReader>&>()))
{
    // The lease is declared first and so is released last, after the reader that refers to its
    // store. The result of `work` has to own its data, and its type must be constructible from an
    // error, because a failed lease returns through the same type.
    auto lease = pool.lease();
    if (!lease)
        return lease.error();
    OnlyReader reader{lease->store()};
    OnlyReads reads(reader);
    return work(reads);
}

} // namespace

// Inserts the rows in the order rowsOf gives them, which matters where foreign keys are enforced:
// an ingredient needs its shopping category first. No transaction is opened here; the caller's has
// to cover the call, or a failure half way leaves the earlier rows in place.
platform::Status SqliteCatalogueStore::import(platform::RecordStore& store, const Catalogue& catalogue)
{
    for (const CatalogueImport::Row& row : CatalogueImport::rowsOf(catalogue)) {
        std::string sql = std::string("INSERT INTO ") + row.table + " (";
        std::string marks;
        // Builds the column list and its marks together so that their numbers match: three columns
        // give "?, ?, ?". Table and column names cannot be bound as parameters, so they go into
        // the text, while the values are bound.
        for (std::size_t i = 0; i < row.columns.size(); ++i) {
            sql += (i ? ", " : "") + std::string(row.columns[i]);
            marks += i ? ", ?" : "?";
        }
        sql += ") VALUES (" + marks + ")";
        std::vector<SqliteValue> values;
        values.reserve(row.values.size());
        // The import's value type is a variant of its own; each alternative is unpacked and stored
        // as the matching SqliteValue.
        for (const CatalogueImport::Value& value : row.values)
            std::visit([&values](const auto& plain) { values.emplace_back(plain); }, value);
        // The owner, where the row has one, is put before the database's message to show which
        // entry failed. The first failure ends the import.
        if (auto status = store.execute(sql, values); !status)
            return row.owner.empty() ? status : platform::makeError(row.owner + ": " + status.errorText());
    }
    return {};
}

platform::Result<std::vector<brazzly::categoriesMap>> SqliteCatalogueStore::shoppingCategories()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return lease->store().select<brazzly::categoriesMap>("SELECT id, category FROM shopping_category ORDER BY position");
}

// Gives exactly one category for each item, in the order asked, so callers can pair the two lists
// by index. Text that is no integer and ids without an ingredient give 0 instead of an error: with
// ingredient 5 in category 2, the items "5", "x", "5" give 2, 0, 2.
platform::Result<std::vector<int>> SqliteCatalogueStore::itemCategories(const std::vector<std::string>& items)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // Prepared once and run again for each item, so the SQL is parsed a single time however long
    // the list is.
    auto statement = lease->store().database().prepare("SELECT category_id FROM ingredient WHERE id = ?");
    if (!statement)
        return statement.error();
    std::vector<int> categories;
    categories.reserve(items.size());
    for (const std::string& item : items) {
        auto id = FormFields::toInteger(item);
        int category = 0;
        if (id) {
            // A statement that has been stepped must be reset before SQLite accepts a new binding.
            statement->reset();
            if (auto bound = statement->bindInt(1, *id); !bound)
                return bound.error();
            auto step = statement->step();
            if (!step)
                return step.error();
            if (*step == platform::SqliteStep::row)
                category = statement->columnInt(0);
        }
        categories.push_back(category);
    }
    return categories;
}

platform::Result<std::vector<brazzly::recipecategoriesMap>> SqliteCatalogueStore::recipeCategories()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // The id settles ties, so categories sharing a catorder keep the same order from one read to
    // the next.
    return lease->store().select<brazzly::recipecategoriesMap>(
        "SELECT id, category, image, catorder FROM recipe_category ORDER BY catorder, id");
}

// Hidden recipes are returned too, with their hidden flag set, so leaving them out is up to the
// caller. An unknown category gives an empty list, not an error.
platform::Result<std::vector<brazzly::recipeMap>> SqliteCatalogueStore::recipesOfCategory(int categoryId)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return lease->store().select<brazzly::recipeMap>(
        "SELECT r.id, r.name, r.image, r.thumbnail, cr.category_id AS cat_id, cr.recorder, cr.hidden "
        "FROM category_recipe cr JOIN recipe r ON r.id = cr.recipe_id "
        "WHERE cr.category_id = ? ORDER BY cr.position, cr.recipe_id",
        categoryId);
}

platform::Result<std::vector<brazzly::cookingTimeMap>> SqliteCatalogueStore::cookingTimes()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return lease->store().select<brazzly::cookingTimeMap>("SELECT id, title FROM cooking_time ORDER BY position");
}

// BETWEEN includes both ends, so with ranges 0 to 30 and 30 to 60 a recipe of 30 minutes is listed
// under both. recorder and hidden have no meaning for a cooking time and are filled with 0 to fit
// the same record as a category's list.
platform::Result<std::vector<brazzly::recipeMap>> SqliteCatalogueStore::recipesOfCookingTime(int cookingTimeId)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // Only recipes that readers can see somewhere: one hidden in every
    // category it belongs to is not published yet.
    return lease->store().select<brazzly::recipeMap>(
        "SELECT r.id, r.name, r.image, r.thumbnail, ct.id AS cat_id, 0 AS recorder, 0 AS hidden "
        "FROM cooking_time ct JOIN recipe r ON r.total_time BETWEEN ct.from_minutes AND ct.to_minutes "
        "WHERE ct.id = ? AND EXISTS (SELECT 1 FROM category_recipe cr WHERE cr.recipe_id = r.id AND cr.hidden = 0) "
        "ORDER BY r.total_time, r.name",
        cookingTimeId);
}

// Puts a recipe together from three queries on one leased connection: its own row, its ingredient
// lines and its links. An unknown name is an empty optional, while an error means that a query or
// the lease failed.
platform::Result<std::optional<brazzly::recipeDetailsRows>> SqliteCatalogueStore::recipeNamed(const std::string& name)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::RecordStore& store = lease->store();
    auto found = store.select<PlainFields<brazzly::recipeDetailsRows>>("SELECT * FROM recipe WHERE name = ?", name);
    if (!found)
        return found.error();
    if (found->empty())
        return std::optional<brazzly::recipeDetailsRows>();
    // Names are UNIQUE in the schema, so there is at most one row to take. PlainFields is a
    // wrapper for reading, and the record inside it is moved out before the lists are added.
    brazzly::recipeDetailsRows details = std::move(found->front().record);
    // Quantities are the app's floats; the JSON writer gives them in their
    // short decimal form, 0.333 as "0.333".
    auto lines = store.select<brazzly::itemsMap>(
        "SELECT l.heading, l.item, l.value, l.valueDisplay, l.type, l.\"ignore\", l.optional, i.name, i.plural, "
        "l.ingorder, l.showname, l.showplural FROM recipe_line l JOIN ingredient i ON i.id = l.item "
        "WHERE l.recipe_id = ? ORDER BY l.position",
        details.id);
    if (!lines)
        return lines.error();
    details.items = std::move(*lines);
    // Links are stored as recipe names, not ids, so no join checks that the named recipe exists.
    auto links = store.select<brazzly::recipelinkMap>(
        "SELECT recipename FROM recipe_link WHERE recipe_id = ? ORDER BY position", details.id);
    if (!links)
        return links.error();
    details.recipelinks = std::move(*links);
    return std::optional<brazzly::recipeDetailsRows>(std::move(details));
}

platform::Result<std::optional<std::string>> SqliteCatalogueStore::recipeName(int id)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<CatalogueRows::Name>("SELECT name FROM recipe WHERE id = ?", id);
    if (!rows)
        return rows.error();
    if (rows->empty())
        return std::optional<std::string>();
    return std::optional<std::string>(rows->front().name);
}

// Finds the recipe by its exact name; an empty optional says there is none, which callers can tell
// apart from a failed read.
platform::Result<std::optional<CatalogueStore::Thumbnail>> SqliteCatalogueStore::thumbnailOf(const std::string& name)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<Thumbnail>("SELECT id, thumbnail FROM recipe WHERE name = ?", name);
    if (!rows)
        return rows.error();
    if (rows->empty())
        return std::optional<Thumbnail>();
    return std::optional<Thumbnail>(rows->front());
}

platform::Result<std::vector<brazzly::contentRow>> SqliteCatalogueStore::contentOf(const std::string& page)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return lease->store().select<brazzly::contentRow>(
        "SELECT id, page, tag, content, contorder FROM content_row WHERE page = ? ORDER BY contorder", page);
}

platform::Result<std::vector<PictureMaker::Order>> SqliteCatalogueStore::pictures()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows =
        lease->store().select<CatalogueRows::Picture>("SELECT path, width, height, caption FROM picture ORDER BY path");
    if (!rows)
        return rows.error();
    return CatalogueRows::pictures(*rows);
}

// This and the next three methods run the shared OnlyReads queries. Passing no list reads the
// whole catalogue, while an empty list selects nothing.
platform::Result<std::vector<CatalogueStore::Searchable>> SqliteCatalogueStore::searchables(const Only& only)
{
    return withOnlyReads(m_pool, [&](auto& reads) { return reads.searchables(only); });
}

platform::Result<std::vector<brazzly::recipeDetailsRows>> SqliteCatalogueStore::recipeDetails(const Only& only)
{
    return withOnlyReads(m_pool, [&](auto& reads) { return reads.recipeDetails(only); });
}

platform::Result<std::vector<brazzly::recipeMap>> SqliteCatalogueStore::categoryLists(const Only& only)
{
    return withOnlyReads(m_pool, [&](auto& reads) { return reads.categoryLists(only); });
}

platform::Result<std::vector<brazzly::recipeMap>> SqliteCatalogueStore::cookingTimeLists(const Only& only)
{
    return withOnlyReads(m_pool, [&](auto& reads) { return reads.cookingTimeLists(only); });
}

platform::Result<std::vector<brazzly::recipeMap>> SqliteCatalogueStore::listEntries(const std::vector<int>& recipes)
{
    return withOnlyReads(m_pool, [&](auto& reads) { return reads.listEntries(recipes); });
}

// Hidden entries count as well, because recipesOfCategory returns them. DISTINCT names a category
// once even if several of the recipes are in it, and a recipe in no category adds nothing.
platform::Result<std::vector<int>> SqliteCatalogueStore::categoriesOf(const std::vector<int>& recipes)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return idsOf(lease->store(),
                 "SELECT DISTINCT category_id AS id FROM category_recipe WHERE recipe_id IN "
                 "(SELECT value FROM json_each(?1))",
                 recipes);
}

// Uses the same range and visibility conditions as recipesOfCookingTime, and the two must change
// together, or a list would contain recipes whose changes are not traced back to it. It goes by
// the present total_time: a recipe changed from 20 to 50 minutes gives the range holding 50, not
// the one it left.
platform::Result<std::vector<int>> SqliteCatalogueStore::cookingTimesOf(const std::vector<int>& recipes)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return idsOf(lease->store(),
                 "SELECT DISTINCT ct.id AS id FROM cooking_time ct JOIN recipe r "
                 "ON r.total_time BETWEEN ct.from_minutes AND ct.to_minutes "
                 "WHERE r.id IN (SELECT value FROM json_each(?1)) "
                 "AND EXISTS (SELECT 1 FROM category_recipe cr WHERE cr.recipe_id = r.id AND cr.hidden = 0)",
                 recipes);
}

// Reads the current version first and uses it as the upper bound, so a change made between the two
// queries is left for the next call instead of being reported under a version that does not cover
// it. With known 7 and current 9 the rows 8 and 9 are read.
platform::Result<CatalogueStore::Changes> SqliteCatalogueStore::changesSince(std::int64_t known)
{
    // version() leases a connection of its own and gives it back before the lease below is taken,
    // so this method does not hold two at once.
    auto current = version();
    if (!current)
        return current.error();
    // A negative version, or one above the counter, does not belong to this database's history, so
    // no log is read and changesFrom gets an empty one along with both numbers.
    if (known < 0 || known > *current)
        return changesFrom(known, *current, {});
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<ChangeRow>(
        "SELECT version, what, IFNULL(recipe_id, 0) AS recipe_id, recipe_id IS NOT NULL AS has_recipe, "
        "IFNULL(category_id, 0) AS category_id, category_id IS NOT NULL AS has_category "
        "FROM catalogue_change WHERE version > ? AND version <= ? ORDER BY version",
        known, *current);
    if (!rows)
        return rows.error();
    std::vector<LoggedChange> log;
    log.reserve(rows->size());
    // Turns the flags back into optionals, so that a key logged as NULL reaches changesFrom as no
    // value and not as id 0.
    for (const ChangeRow& row : *rows) {
        log.push_back({row.version, row.what, row.has_recipe ? std::optional<int>(row.recipe_id) : std::nullopt,
                       row.has_category ? std::optional<int>(row.category_id) : std::nullopt});
    }
    return changesFrom(known, *current, log);
}

// Deletes up to and including the given version; a reader that already knows that version still
// finds each later row. The counter is in catalogue_version and is not touched, so numbers are not
// used again after the log has been emptied.
platform::Status SqliteCatalogueStore::forgetChangesUpTo(std::int64_t version)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return lease->store().execute("DELETE FROM catalogue_change WHERE version <= ?", {version});
}

platform::Result<std::vector<std::string>> SqliteCatalogueStore::recipeNames()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<CatalogueRows::Name>("SELECT name FROM recipe ORDER BY id");
    if (!rows)
        return rows.error();
    return CatalogueRows::names(*rows);
}

// A page exists here only through its content rows, so deleting the last row of a page also
// removes it from this list.
platform::Result<std::vector<std::string>> SqliteCatalogueStore::contentPages()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<CatalogueRows::Page>("SELECT DISTINCT page FROM content_row ORDER BY page");
    if (!rows)
        return rows.error();
    return CatalogueRows::pages(*rows);
}

// The triggers raise this number with each changed catalogue row, so comparing two reads is enough
// to notice an edit. A missing counter row reads as 0, the value it starts with, but a missing
// table is an error.
platform::Result<std::int64_t> SqliteCatalogueStore::version()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<VersionRow>("SELECT version FROM catalogue_version WHERE id = 1");
    if (!rows)
        return rows.error();
    return rows->empty() ? std::int64_t{0} : rows->front().version;
}

} // namespace server
