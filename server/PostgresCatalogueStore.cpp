/*
 * Answers the catalogue's reads from PostgreSQL and loads the catalogue into it once. A read
 * leases a connection from m_pool, runs a query with bound parameters and has the rows turned into
 * records; reads limited to ids go through OnlyReads, with OnlyReader supplying the PostgreSQL
 * wording. Loading uses a connection the caller passes in and does its work in one transaction
 * under an advisory lock. changesSince compares the version counter with the change log in one
 * snapshot, and forgetChangesUpTo trims that log. The first error met is returned to the caller.
 */
#include "server/PostgresCatalogueStore.h"

#include "api/itemsMap.h"
#include "api/recipelinkMap.h"
#include "platform/postgres/PostgresTransaction.h"
#include "server/CatalogueImport.h"
#include "server/CatalogueRows.h"
#include "server/OnlyReads.h"
#include "server/FormFields.h"
#include "server/PlainFields.h"
#include "server/PostgresCatalogueSchema.h"
#include "server/PostgresRecords.h"

#include <charconv>
#include <unordered_map>
#include <utility>

namespace server {

namespace {

using Parameter = platform::PostgresConnection::Parameter;

// Used for two kinds of query: item to category, which selects both columns, and plain id lists,
// which select only an id (renamed with AS id where needed) and whose reader, idsOf, looks at
// nothing else.
struct IdRow {
    int id = 0;
    int category_id = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
        v("category_id", category_id);
    }
};

// The condition that limits a query to some ids, given as one array in $1.
std::string onlyThese(const std::string& column, const CatalogueStore::Only& only)
{
    // The word true keeps the surrounding WHERE and AND valid when there is no limit. An empty set
    // is still a limit: = ANY of an empty array matches no row. The column is pasted into the
    // text, so it must be a name fixed in the code.
    return only ? column + " = ANY($1::integer[])" : "true";
}

// Must follow the same test as onlyThese: without a limit the text has no $1, and PostgreSQL
// refuses a statement given more parameters than it names.
std::vector<Parameter> parametersOf(const CatalogueStore::Only& only)
{
    if (!only)
        return {};
    return {PostgresRecords::idArray(*only)};
}

// The ids are the only parameter bound here, so the SQL passed in cannot use $2 or take other
// values.
template <class Record>
platform::Result<std::vector<Record>> selectOnly(platform::PostgresConnection& connection, const std::string& sql,
                                                 const CatalogueStore::Only& only)
{
    auto rows = connection.execute(sql, parametersOf(only));
    if (!rows)
        return rows.error();
    return PostgresRecords::read<Record>(*rows);
}

// The ids come back in whatever order the query gives. Both queries used with it have DISTINCT but
// no ORDER BY, so callers must not rely on an order.
platform::Result<std::vector<int>> idsOf(platform::PostgresConnection& connection, const std::string& sql,
                                         const std::vector<int>& ids)
{
    auto rows = PostgresRecords::select<IdRow>(connection, sql, PostgresRecords::idArray(ids));
    if (!rows)
        return rows.error();
    std::vector<int> found;
    found.reserve(rows->size());
    for (const IdRow& row : *rows)
        found.push_back(row.id);
    return found;
}

// Gives every value as text, which PostgreSQL converts to the column's type on insert. The final
// std::get relies on string and int being ruled out first; a value of any further type would make
// it throw.
std::string textOf(const CatalogueImport::Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* number = std::get_if<int>(&value))
        return std::to_string(*number);
    // The shortest text that reads back as the same double.
    char buffer[32];
    // to_chars ignores the locale, so the decimal mark is a point everywhere. The longest such
    // text has 24 characters, which fits the buffer. It writes no terminating NUL, hence the
    // string is built from the range up to end.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(value));
    return error == std::errc() ? std::string(buffer, end) : "0";
}

// A table t with columns a and b gives "INSERT INTO t (a, b) VALUES ($1, $2)". Names have to be
// pasted in, because a parameter can only stand for a value; they must therefore come from the
// program and not from a request. The caller binds the values in the order of row.columns.
std::string insertOf(const CatalogueImport::Row& row)
{
    std::string sql = std::string("INSERT INTO ") + row.table + " (";
    std::string marks;
    for (std::size_t i = 0; i < row.columns.size(); ++i) {
        sql += (i ? ", " : "") + std::string(row.columns[i]);
        marks += (i ? ", $" : "$") + std::to_string(i + 1);
    }
    return sql + ") VALUES (" + marks + ")";
}

// Drops the rows of a statement that is run only for its effect and keeps its error, if any.
platform::Status statusOf(const platform::Result<platform::PostgresRows>& ran)
{
    if (!ran)
        return ran.error();
    return {};
}

// Keeps three outcomes apart: a failed query is an error, no rows is a success holding an empty
// optional, and otherwise the first row is moved out and later rows are ignored. Callers test the
// Result first and the optional inside it second.
template <class Value>
platform::Result<std::optional<Value>> firstOf(platform::Result<std::vector<Value>> rows)
{
    if (!rows)
        return rows.error();
    if (rows->empty())
        return std::optional<Value>();
    return std::optional<Value>(std::move(rows->front()));
}

// The PostgreSQL words for OnlyReads: names sort by their bytes, as in
// SQLite.
struct OnlyReader {
    // The columns of a recipe line as the app's record names them.
    static constexpr const char* lineColumns =
        "l.heading, l.item, l.value, l.valueDisplay AS \"valueDisplay\", l.type, l.\"ignore\", l.optional, i.name, "
        "i.plural, l.ingorder, l.showname, l.showplural";
    // Refers to the alias r, so a query that uses it must call the recipe table r. In byte order
    // capitals come before small letters: "Zucchini" sorts before "apple", whatever the database's
    // locale.
    static constexpr const char* byName = "r.name COLLATE \"C\"";

    // Borrowed from a lease, which must stay alive while the reader is in use.
    platform::PostgresConnection& connection;

    template <class Record>
    platform::Result<std::vector<Record>> rows(const std::string& sql, const CatalogueStore::Only& only)
    {
        return selectOnly<Record>(connection, sql, only);
    }

    static std::string where(const std::string& column, const CatalogueStore::Only& only)
    {
        return onlyThese(column, only);
    }
};

// Runs `work` on OnlyReads over a leased connection.
template <class Work>
auto withOnlyReads(platform::PostgresPool& pool, Work work) -> decltype(work(std::declval<OnlyReads<OnlyReader>&>()))
{
    // Declared first so that it outlives the reader and the reads, which hold only references. The
    // work must return values that own their data, since the lease ends with this function.
    auto lease = pool.lease();
    if (!lease)
        return lease.error();
    OnlyReader reader{lease->connection()};
    OnlyReads reads(reader);
    return work(reads);
}

} // namespace

// Looks at the mark and not at the catalogue tables. loadOnce writes the mark in the same
// transaction as the rows, so a visible mark means the whole import was committed.
platform::Result<bool> PostgresCatalogueStore::isLoaded(platform::PostgresConnection& connection)
{
    auto rows = connection.execute("SELECT count(*) FROM catalogue_ready");
    if (!rows)
        return rows.error();
    return rows->integer(0, 0).value_or(0) > 0;
}

// Must run inside the caller's transaction. The third argument of set_config limits the setting to
// the current transaction; outside one it would end with its own statement, and the triggers would
// log the rows that follow. The commit is left to the caller.
platform::Status PostgresCatalogueStore::import(platform::PostgresConnection& connection, const Catalogue& catalogue)
{
    if (auto quiet = connection.run("SELECT set_config($1, 'on', true)", PostgresCatalogueSchema::loadingSetting);
        !quiet)
        return quiet.error();
    for (const CatalogueImport::Row& row : CatalogueImport::rowsOf(catalogue)) {
        std::vector<Parameter> values;
        values.reserve(row.values.size());
        for (const CatalogueImport::Value& value : row.values)
            values.emplace_back(textOf(value));
        // Rows are written one at a time, so a failure can be tied to its row. An owner "A" and a
        // message "B" give "A: B", and the unavailable flag is carried over so the caller can
        // still read it. A row without an owner passes its error on unchanged.
        if (auto written = connection.execute(insertOf(row), values); !written) {
            if (row.owner.empty())
                return written.error();
            return platform::Error{row.owner + ": " + written.error().message, written.error().unavailable};
        }
    }
    // Turns logging back on for anything the caller still does in this transaction. The error
    // returns above skip this step, but the setting ends with the transaction in either case.
    return statusOf(connection.run("SELECT set_config($1, 'off', true)", PostgresCatalogueSchema::loadingSetting));
}

// Returns true when this call loaded the catalogue and false when it was already there. The rows
// and the mark are committed together, so other connections see both or neither. Every instance
// must pass the same lockKey, or the lock does not keep them apart. PostgreSQL frees the lock when
// the transaction ends.
platform::Result<bool> PostgresCatalogueStore::loadOnce(platform::PostgresConnection& connection,
                                                        const Catalogue& catalogue, std::int64_t lockKey)
{
    auto transaction = platform::PostgresTransaction::begin(connection);
    if (!transaction)
        return transaction.error();
    // A second instance waits here and then finds the catalogue loaded.
    if (auto locked = connection.run("SELECT pg_advisory_xact_lock($1)", lockKey); !locked)
        return locked.error();
    // Has to come after the lock: if it were asked earlier, two instances could both find no mark
    // and both import.
    auto loaded = isLoaded(connection);
    if (!loaded)
        return loaded.error();
    if (*loaded)
        return false;
    if (auto imported = import(connection, catalogue); !imported)
        return imported.error();
    // Written last, once every row has gone in.
    if (auto marked = connection.execute("INSERT INTO catalogue_ready (id) VALUES (1)"); !marked)
        return marked.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return true;
}

platform::Result<std::vector<brazzly::categoriesMap>> PostgresCatalogueStore::shoppingCategories()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return PostgresRecords::select<brazzly::categoriesMap>(
        lease->connection(), "SELECT id, category FROM shopping_category ORDER BY position");
}

// The answer has one entry per item, in the same order and with repeats kept. With item 7 in
// category 3 and no item 9, the input "7", "x", "9" gives 3, 0, 0.
platform::Result<std::vector<int>> PostgresCatalogueStore::itemCategories(const std::vector<std::string>& items)
{
    std::vector<int> ids;
    for (const std::string& item : items) {
        if (auto id = FormFields::toInteger(item))
            ids.push_back(*id);
    }
    std::unordered_map<int, int> categoryOf;
    // When no text was an id, there is no need to lease a connection or run a query.
    if (!ids.empty()) {
        auto lease = m_pool.lease();
        if (!lease)
            return lease.error();
        auto rows = PostgresRecords::select<IdRow>(lease->connection(),
                                                   "SELECT id, category_id FROM ingredient WHERE id = ANY($1::integer[])",
                                                   PostgresRecords::idArray(ids));
        if (!rows)
            return rows.error();
        // Rows come back in no set order, and a repeated id is not answered twice, so they are
        // looked up by id instead of being paired with the items by place.
        for (const IdRow& row : *rows)
            categoryOf[row.id] = row.category_id;
    }
    std::vector<int> categories;
    categories.reserve(items.size());
    for (const std::string& item : items) {
        auto id = FormFields::toInteger(item);
        // end() stands both for text that is not an id and for an id that was not found, so one
        // comparison below covers the two cases.
        auto found = id ? categoryOf.find(*id) : categoryOf.end();
        categories.push_back(found == categoryOf.end() ? 0 : found->second);
    }
    return categories;
}

platform::Result<std::vector<brazzly::recipecategoriesMap>> PostgresCatalogueStore::recipeCategories()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // The id settles equal catorder values, so the order stays the same from read to read.
    return PostgresRecords::select<brazzly::recipecategoriesMap>(
        lease->connection(), "SELECT id, category, image, catorder FROM recipe_category ORDER BY catorder, id");
}

// Hidden entries are included with their flag. categoryLists gives the same list without the
// texts, so the sort order here and in OnlyReads must be changed together.
platform::Result<std::vector<brazzly::recipeMap>> PostgresCatalogueStore::recipesOfCategory(int categoryId)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return PostgresRecords::select<brazzly::recipeMap>(
        lease->connection(),
        "SELECT r.id, r.name, r.image, r.thumbnail, cr.category_id AS cat_id, cr.recorder, cr.hidden "
        "FROM category_recipe cr JOIN recipe r ON r.id = cr.recipe_id "
        "WHERE cr.category_id = $1 ORDER BY cr.position, cr.recipe_id",
        categoryId);
}

platform::Result<std::vector<brazzly::cookingTimeMap>> PostgresCatalogueStore::cookingTimes()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return PostgresRecords::select<brazzly::cookingTimeMap>(lease->connection(),
                                                            "SELECT id, title FROM cooking_time ORDER BY position");
}

// EXISTS keeps a recipe that is visible in three categories from appearing three times, as a join
// would make it. An unknown cooking time gives an empty list, not an error. cookingTimeLists
// follows the same rules for many times at once.
platform::Result<std::vector<brazzly::recipeMap>> PostgresCatalogueStore::recipesOfCookingTime(int cookingTimeId)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // Only recipes that readers can see somewhere.
    return PostgresRecords::select<brazzly::recipeMap>(
        lease->connection(),
        "SELECT r.id, r.name, r.image, r.thumbnail, ct.id AS cat_id, 0 AS recorder, 0 AS hidden "
        "FROM cooking_time ct JOIN recipe r ON r.total_time BETWEEN ct.from_minutes AND ct.to_minutes "
        "WHERE ct.id = $1 AND EXISTS (SELECT 1 FROM category_recipe cr WHERE cr.recipe_id = r.id AND cr.hidden = 0) "
        "ORDER BY r.total_time, r.name COLLATE \"C\"",
        cookingTimeId);
}

// Reads the recipe row first, since its id selects the lines and links. An unknown name is a
// success with an empty optional, and the two later queries are then not run.
platform::Result<std::optional<brazzly::recipeDetailsRows>> PostgresCatalogueStore::recipeNamed(const std::string& name)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::PostgresConnection& connection = lease->connection();
    auto found = firstOf(PostgresRecords::select<PlainFields<brazzly::recipeDetailsRows>>(
        connection, "SELECT * FROM recipe WHERE name = $1", name));
    if (!found)
        return found.error();
    if (!*found)
        return std::optional<brazzly::recipeDetailsRows>();
    // Unwraps three layers: the Result, the optional inside it and the PlainFields wrapper, which
    // read only the columns and left the lists unset.
    brazzly::recipeDetailsRows details = std::move((*found)->record);
    auto lines = PostgresRecords::select<brazzly::itemsMap>(
        connection,
        std::string("SELECT ") + OnlyReader::lineColumns +
            " FROM recipe_line l JOIN ingredient i ON i.id = l.item WHERE l.recipe_id = $1 ORDER BY l.position",
        details.id);
    if (!lines)
        return lines.error();
    // Assigned even when there are no rows; this is what turns an absent list into an empty one.
    details.items = std::move(*lines);
    auto links = PostgresRecords::select<brazzly::recipelinkMap>(
        connection, "SELECT recipename FROM recipe_link WHERE recipe_id = $1 ORDER BY position", details.id);
    if (!links)
        return links.error();
    details.recipelinks = std::move(*links);
    return std::optional<brazzly::recipeDetailsRows>(std::move(details));
}

platform::Result<std::optional<std::string>> PostgresCatalogueStore::recipeName(int id)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto row = firstOf(PostgresRecords::select<CatalogueRows::Name>(lease->connection(), "SELECT name FROM recipe WHERE id = $1", id));
    if (!row)
        return row.error();
    // A missing recipe is passed on as an empty optional, so callers can tell it from a failed
    // query.
    if (!*row)
        return std::optional<std::string>();
    return std::optional<std::string>(std::move((*row)->name));
}

platform::Result<std::optional<CatalogueStore::Thumbnail>> PostgresCatalogueStore::thumbnailOf(const std::string& name)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return firstOf(
        PostgresRecords::select<Thumbnail>(lease->connection(), "SELECT id, thumbnail FROM recipe WHERE name = $1", name));
}

// A page without rows gives an empty list, not an error.
platform::Result<std::vector<brazzly::contentRow>> PostgresCatalogueStore::contentOf(const std::string& page)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return PostgresRecords::select<brazzly::contentRow>(
        lease->connection(),
        "SELECT id, page, tag, content, contorder FROM content_row WHERE page = $1 ORDER BY contorder", page);
}

platform::Result<std::vector<PictureMaker::Order>> PostgresCatalogueStore::pictures()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = PostgresRecords::select<CatalogueRows::Picture>(
        lease->connection(), "SELECT path, width, height, caption FROM picture ORDER BY path COLLATE \"C\"");
    if (!rows)
        return rows.error();
    return CatalogueRows::pictures(*rows);
}

platform::Result<std::vector<CatalogueStore::Searchable>> PostgresCatalogueStore::searchables(const Only& only)
{
    // Capturing by reference is fine here, because withOnlyReads calls the lambda before it
    // returns. The same holds for the four methods below.
    return withOnlyReads(m_pool, [&](auto& reads) { return reads.searchables(only); });
}

platform::Result<std::vector<brazzly::recipeDetailsRows>> PostgresCatalogueStore::recipeDetails(const Only& only)
{
    return withOnlyReads(m_pool, [&](auto& reads) { return reads.recipeDetails(only); });
}

platform::Result<std::vector<brazzly::recipeMap>> PostgresCatalogueStore::categoryLists(const Only& only)
{
    return withOnlyReads(m_pool, [&](auto& reads) { return reads.categoryLists(only); });
}

platform::Result<std::vector<brazzly::recipeMap>> PostgresCatalogueStore::cookingTimeLists(const Only& only)
{
    return withOnlyReads(m_pool, [&](auto& reads) { return reads.cookingTimeLists(only); });
}

platform::Result<std::vector<brazzly::recipeMap>> PostgresCatalogueStore::listEntries(const std::vector<int>& recipes)
{
    return withOnlyReads(m_pool, [&](auto& reads) { return reads.listEntries(recipes); });
}

// Hidden memberships count too, because category lists carry hidden entries. DISTINCT names a
// category once even if it holds several of the recipes.
platform::Result<std::vector<int>> PostgresCatalogueStore::categoriesOf(const std::vector<int>& recipes)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return idsOf(lease->connection(),
                 "SELECT DISTINCT category_id AS id FROM category_recipe WHERE recipe_id = ANY($1::integer[])", recipes);
}

// Uses the same range and visibility conditions as the cooking time lists, so the two must be
// changed together. It goes by the recipe's present total_time: after a change from 20 to 40
// minutes, only ranges that contain 40 are found.
platform::Result<std::vector<int>> PostgresCatalogueStore::cookingTimesOf(const std::vector<int>& recipes)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return idsOf(lease->connection(),
                 "SELECT DISTINCT ct.id AS id FROM cooking_time ct JOIN recipe r "
                 "ON r.total_time BETWEEN ct.from_minutes AND ct.to_minutes "
                 "WHERE r.id = ANY($1::integer[]) "
                 "AND EXISTS (SELECT 1 FROM category_recipe cr WHERE cr.recipe_id = r.id AND cr.hidden = 0)",
                 recipes);
}

// Collects the log rows after `known` and lets changesFrom judge them by their number. With known
// 5 and current 8 it expects three rows, for versions 6, 7 and 8; if only two are left, everything
// counts as changed.
platform::Result<CatalogueStore::Changes> PostgresCatalogueStore::changesSince(std::int64_t known)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::PostgresConnection& connection = lease->connection();
    // The version and the log read in one snapshot.
    auto transaction = platform::PostgresTransaction::begin(connection);
    if (!transaction)
        return transaction.error();
    // Must be the first statement after the begin, since PostgreSQL refuses to change the
    // isolation level once a query has run. At the default level each statement sees its own
    // snapshot, so the log could be trimmed or extended between the two reads.
    if (auto snapshot = connection.execute("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY"); !snapshot)
        return snapshot.error();
    auto current = connection.execute("SELECT version FROM catalogue_version WHERE id = 1");
    if (!current)
        return current.error();
    // A missing counter row counts as version 0, as it does in version().
    const std::int64_t version = current->rowCount() ? current->integer(0, 0).value_or(0) : 0;
    // No log could answer for such a version, so the log query is skipped; changesFrom reports
    // everything as changed, along with the current version. Nothing was written, so there is
    // nothing to commit.
    if (known < 0 || known > version)
        return changesFrom(known, version, {});
    // The lower bound is left out and the upper one included. When known equals version, no rows
    // match and changesFrom reports that nothing changed.
    auto rows = connection.run("SELECT version, what, recipe_id, category_id FROM catalogue_change "
                               "WHERE version > $1 AND version <= $2 ORDER BY version",
                               known, version);
    if (!rows)
        return rows.error();
    std::vector<LoggedChange> log;
    log.reserve(static_cast<std::size_t>(rows->rowCount()));
    // A null has to stay empty and not become 0: changesFrom takes a missing recipe as a sign that
    // everything changed, while 0 would pass as a recipe id.
    auto optionalId = [&](int row, int column) {
        return rows->isNull(row, column) ? std::nullopt
                                         : std::optional<int>(static_cast<int>(rows->integer(row, column).value_or(0)));
    };
    for (int row = 0; row < rows->rowCount(); ++row)
        log.push_back({rows->integer(row, 0).value_or(0), std::string(rows->text(row, 1)), optionalId(row, 2),
                       optionalId(row, 3)});
    if (auto ended = transaction->commit(); !ended)
        return ended.error();
    return changesFrom(known, version, log);
}

// A row goes only if it is both covered by the version and older than m_keepLog, whose count is
// bound as seconds. Removing a row too early would leave a gap for an instance that still holds an
// older version, and its next changesSince would report everything as changed. The age is measured
// against the database's clock.
platform::Status PostgresCatalogueStore::forgetChangesUpTo(std::int64_t version)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // Other instances may still be behind: only what is old enough goes.
    return statusOf(lease->connection().run(
        "DELETE FROM catalogue_change WHERE version <= $1 AND logged_at < now() - make_interval(secs => $2)", version,
        static_cast<std::int64_t>(m_keepLog.count())));
}

platform::Result<std::vector<std::string>> PostgresCatalogueStore::recipeNames()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = PostgresRecords::select<CatalogueRows::Name>(lease->connection(), "SELECT name FROM recipe ORDER BY id");
    if (!rows)
        return rows.error();
    return CatalogueRows::names(*rows);
}

platform::Result<std::vector<std::string>> PostgresCatalogueStore::contentPages()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // GROUP BY gives each page once, however many content rows it has.
    auto rows = PostgresRecords::select<CatalogueRows::Page>(lease->connection(),
                                                 "SELECT page FROM content_row GROUP BY page ORDER BY page COLLATE \"C\"");
    if (!rows)
        return rows.error();
    return CatalogueRows::pages(*rows);
}

// Reads a missing counter row as 0, so that the number can be compared with the version
// changesSince reports.
platform::Result<std::int64_t> PostgresCatalogueStore::version()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->connection().execute("SELECT version FROM catalogue_version WHERE id = 1");
    if (!rows)
        return rows.error();
    return rows->rowCount() ? rows->integer(0, 0).value_or(0) : std::int64_t{0};
}

} // namespace server
