/*
 * Reads and edits recipes, category order and ingredients in PostgreSQL for the console. A call
 * leases a connection from the pool and returns the first error it meets; reads become records
 * through EditRows, while edits open a transaction on the leased connection and commit as their
 * last database step. createRecipe and updateRecipe write the recipe row themselves and share
 * writeParts for the rest, which has to run between begin and commit. inSections lends its caller
 * a PostgresCatalogueSections on the same connection as its transaction.
 */
#include "server/console/PostgresCatalogueEdits.h"

#include "platform/postgres/PostgresTransaction.h"
#include "server/CatalogueStore.h"
#include "server/console/EditRows.h"
#include "server/PostgresRecords.h"
#include "server/console/PostgresCatalogueSections.h"
#include "server/console/RecipeMethod.h"

#include <cstdio>
#include <map>
#include <set>

namespace server::console {

namespace {

using platform::PostgresConnection;

struct LineRow {
    RecipeLine line;
    double value = 0;

    // These names are the columns that recipe() selects. PostgreSQL folds unquoted names to lower
    // case, so valueDisplay in the INSERT and valuedisplay here are one column. A new line column
    // has to be added to both queries and to this list.
    template <class Visitor>
    void fields(Visitor& v)
    {
        v("heading", line.heading);
        v("item", line.item);
        v("value", value);
        v("valuedisplay", line.valueDisplay);
        v("type", line.type);
        v("ignore", line.ignore);
        v("optional", line.optional);
        v("showname", line.showname);
        v("showplural", line.showplural);
        v("ingorder", line.ingorder);
    }
};

// A float as text that reads back as the same float.
std::string quantityText(float value)
{
    // Nine significant digits tell any two floats apart: 0.1f is written as 0.100000001. The
    // longest text, such as -1.17549435e-38, has 15 characters and fits the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// Keeps only whether the statement failed. Matching no rows is still a success, so a caller that
// must know whether something was there has to ask first, as deleteRecipe does.
template <class... Values>
platform::Status run(PostgresConnection& connection, std::string_view sql, const Values&... values)
{
    auto rows = connection.run(sql, values...);
    if (!rows)
        return rows.error();
    return {};
}

platform::Result<std::int64_t> numberOf(PostgresConnection& connection, std::string_view sql, int value)
{
    auto rows = PostgresRecords::select<EditRows::Number>(connection, sql, value);
    if (!rows)
        return rows.error();
    return rows->empty() ? 0 : rows->front().n;
}

// Makes a recipe's lines, links and memberships match the record. Lines and links are deleted and
// written afresh, but memberships are compared with the stored ones, because their rows carry the
// recipe's place in each category and a fresh insert would move it to the end. Needs the caller's
// open transaction, or a failure part way would leave lines missing.
platform::Status writeParts(PostgresConnection& connection, const RecipeRecord& recipe)
{
    for (const char* sql :
         {"DELETE FROM recipe_line WHERE recipe_id = $1", "DELETE FROM recipe_link WHERE recipe_id = $1"})
        if (auto removed = run(connection, sql, recipe.id); !removed)
            return removed;
    int position = 0;
    for (const RecipeLine& line : recipe.lines) {
        auto added = run(connection,
                         "INSERT INTO recipe_line (recipe_id, position, heading, item, value, valueDisplay, type, "
                         "\"ignore\", optional, showname, showplural, ingorder) "
                         "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
                         recipe.id, position++, line.heading, line.item, quantityText(line.value), line.valueDisplay,
                         line.type, line.ignore, line.optional, line.showname, line.showplural, line.ingorder);
        if (!added)
            return added;
    }
    // Links count from 0 again. They hold the other recipe's name, not its id, which is why
    // deleteRecipe also clears them by name.
    position = 0;
    for (const std::string& linked : recipe.related) {
        auto added = run(connection, "INSERT INTO recipe_link (recipe_id, position, recipename) VALUES ($1, $2, $3)",
                         recipe.id, position++, linked);
        if (!added)
            return added;
    }
    auto kept = PostgresRecords::select<EditRows::Membership>(
        connection, "SELECT recipe_id, category_id, hidden FROM category_recipe WHERE recipe_id = $1", recipe.id);
    if (!kept)
        return kept.error();
    // Keyed by category, so a category listed twice becomes one membership, with the hidden flag
    // of the last listing.
    std::map<int, bool> wanted;
    for (const RecipeRecord::Listing& listing : recipe.categories)
        wanted[listing.category] = listing.hidden;
    std::set<int> present;
    // A stored membership is deleted if no longer wanted, updated if its hidden flag differs, and
    // otherwise not written at all. With 2 and 5 stored and 5 and 8 wanted, 2 is deleted, 5 keeps
    // its place and 8 is left for the loop below.
    for (const EditRows::Membership& row : *kept) {
        if (!wanted.count(row.category_id)) {
            auto removed = run(connection, "DELETE FROM category_recipe WHERE category_id = $1 AND recipe_id = $2",
                               row.category_id, recipe.id);
            if (!removed)
                return removed;
            continue;
        }
        present.insert(row.category_id);
        if ((row.hidden != 0) != wanted[row.category_id]) {
            auto shown = run(connection,
                             "UPDATE category_recipe SET hidden = $1 WHERE category_id = $2 AND recipe_id = $3",
                             wanted[row.category_id] ? 1 : 0, row.category_id, recipe.id);
            if (!shown)
                return shown;
        }
    }
    for (const auto& [category, hidden] : wanted) {
        if (present.count(category))
            continue;
        // A new member goes last by both orderings. After setCategoryOrder, three recipes have
        // positions 0 to 2 and recorders 1 to 3, so the larger maximum is 3 and the newcomer gets
        // 4 in both columns. In an empty category the maxima are null, COALESCE gives -1 and the
        // first place is 0.
        auto last = numberOf(connection,
                             "SELECT COALESCE(GREATEST(MAX(position), MAX(recorder)), -1) AS n FROM category_recipe "
                             "WHERE category_id = $1",
                             category);
        if (!last)
            return last.error();
        const std::int64_t next = *last + 1;
        auto added = run(connection,
                         "INSERT INTO category_recipe (category_id, recipe_id, position, recorder, hidden) "
                         "VALUES ($1, $2, $3, $4, $5)",
                         category, recipe.id, next, next, hidden ? 1 : 0);
        if (!added)
            return added;
    }
    return {};
}

// The shape shared by the plain list reads. Row and Out are deduced from take, so the function
// passed in also settles which row type the query is read into.
template <class Row, class Out>
platform::Result<std::vector<Out>> listOf(platform::PostgresPool& pool, std::string_view sql,
                                          std::vector<Out> (*take)(std::vector<Row>&))
{
    auto lease = pool.lease();
    if (!lease)
        return lease.error();
    auto rows = PostgresRecords::select<Row>(lease->connection(), sql);
    if (!rows)
        return rows.error();
    return take(*rows);
}

} // namespace

// Lists recipes by name, with the id settling equal names. One further query fetches the
// memberships of all recipes together, and EditRows::summaries combines the two results.
platform::Result<std::vector<RecipeSummary>> PostgresCatalogueEdits::recipes()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = PostgresRecords::select<EditRows::Recipe>(lease->connection(),
                                                   "SELECT id, name, thumbnail FROM recipe ORDER BY name, id");
    if (!rows)
        return rows.error();
    auto members = PostgresRecords::select<EditRows::Membership>(
        lease->connection(), "SELECT recipe_id, category_id, hidden FROM category_recipe ORDER BY category_id");
    if (!members)
        return members.error();
    return EditRows::summaries(*rows, *members);
}

// Builds a recipe from its row, lines, links and memberships, read in turn on one connection. An
// unknown id gives an empty optional, not an error, and skips the later queries.
platform::Result<std::optional<RecipeRecord>> PostgresCatalogueEdits::recipe(int id)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    PostgresConnection& connection = lease->connection();
    auto rows = PostgresRecords::select<EditRows::Recipe>(
        connection,
        "SELECT id, name, synopsis, image, thumbnail, video, blogurl, prep_time, cook_time, total_time, serves, "
        "\"desc\" FROM recipe WHERE id = $1",
        id);
    if (!rows)
        return rows.error();
    if (rows->empty())
        return std::optional<RecipeRecord>{};
    RecipeRecord recipe = EditRows::recordOf(rows->front());
    auto lines = PostgresRecords::select<LineRow>(
        connection,
        "SELECT heading, item, value, valuedisplay, type, \"ignore\", optional, showname, showplural, ingorder "
        "FROM recipe_line WHERE recipe_id = $1 ORDER BY position",
        id);
    if (!lines)
        return lines.error();
    for (LineRow& line : *lines) {
        // The record keeps a float, so the double is narrowed into the line here, before the line
        // is moved away.
        line.line.value = static_cast<float>(line.value);
        recipe.lines.push_back(std::move(line.line));
    }
    auto links = PostgresRecords::select<EditRows::Text>(
        connection, "SELECT recipename AS text FROM recipe_link WHERE recipe_id = $1 ORDER BY position", id);
    if (!links)
        return links.error();
    auto members = PostgresRecords::select<EditRows::Membership>(
        connection,
        "SELECT recipe_id, category_id, hidden FROM category_recipe WHERE recipe_id = $1 ORDER BY category_id", id);
    if (!members)
        return members.error();
    EditRows::addLinksAndCategories(recipe, *links, *members);
    return std::optional<RecipeRecord>(std::move(recipe));
}

platform::Result<std::optional<int>> PostgresCatalogueEdits::recipeNamed(const std::string& name)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = PostgresRecords::select<EditRows::Number>(lease->connection(), "SELECT id AS n FROM recipe WHERE name = $1",
                                                   name);
    if (!rows)
        return rows.error();
    if (rows->empty())
        return std::optional<int>{};
    return std::optional<int>(static_cast<int>(rows->front().n));
}

// Inserts a recipe under a new id, ignoring the id in the record, and returns it once committed.
// The lock must come before the MAX query: with 41 as the largest id, two unlocked calls could
// both read 41 and both try 42.
platform::Result<int> PostgresCatalogueEdits::createRecipe(const RecipeRecord& recipe)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    PostgresConnection& connection = lease->connection();
    auto transaction = platform::PostgresTransaction::begin(connection);
    if (!transaction)
        return transaction.error();
    // The ids are the catalogue's own numbers, not a sequence: new ones
    // follow the largest, under a lock so two instances never take one.
    if (auto locked = run(connection, "LOCK TABLE recipe IN SHARE ROW EXCLUSIVE MODE"); !locked)
        return locked.error();
    // This lock mode lets plain SELECTs pass but makes other writers of recipe wait, so the
    // maximum still holds at the insert. With no recipes the first id is 1.
    auto last = PostgresRecords::select<EditRows::Number>(connection, "SELECT COALESCE(MAX(id), 0) AS n FROM recipe");
    if (!last)
        return last.error();
    // A copy, because writeParts takes the id from the record and must see the new one.
    RecipeRecord made = recipe;
    made.id = static_cast<int>((last->empty() ? 0 : last->front().n) + 1);
    // Each duration is stored twice, as text in preptime and as given in prep_time, and so on.
    // Both come from one field, here and in updateRecipe, which keeps the pairs in step.
    auto added = run(connection,
                     "INSERT INTO recipe (id, name, synopsis, image, thumbnail, video, blogurl, preptime, prep_time, "
                     "cooktime, cook_time, totaltime, total_time, serves, \"desc\") "
                     "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15)",
                     made.id, made.name, made.synopsis, made.image, made.thumbnail, made.video, made.blogurl,
                     CatalogueStore::durationText(made.prep_time), made.prep_time,
                     CatalogueStore::durationText(made.cook_time), made.cook_time,
                     CatalogueStore::durationText(made.total_time), made.total_time, made.serves,
                     RecipeMethod::methodOf(made.steps));
    if (!added)
        return added.error();
    if (auto parts = writeParts(connection, made); !parts)
        return parts.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return made.id;
}

// Rewrites the recipe's row, then its parts. The UPDATE does not name image or thumbnail, so the
// record's values for them are ignored; PostgresCatalogueSections::setRecipePictures writes those
// columns.
platform::Status PostgresCatalogueEdits::updateRecipe(const RecipeRecord& recipe)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    PostgresConnection& connection = lease->connection();
    auto transaction = platform::PostgresTransaction::begin(connection);
    if (!transaction)
        return transaction.error();
    auto updated = run(connection,
                       "UPDATE recipe SET name = $1, synopsis = $2, video = $3, blogurl = $4, preptime = $5, "
                       "prep_time = $6, cooktime = $7, cook_time = $8, totaltime = $9, total_time = $10, "
                       "serves = $11, \"desc\" = $12 WHERE id = $13",
                       recipe.name, recipe.synopsis, recipe.video, recipe.blogurl,
                       CatalogueStore::durationText(recipe.prep_time), recipe.prep_time,
                       CatalogueStore::durationText(recipe.cook_time), recipe.cook_time,
                       CatalogueStore::durationText(recipe.total_time), recipe.total_time, recipe.serves,
                       RecipeMethod::methodOf(recipe.steps), recipe.id);
    if (!updated)
        return updated;
    if (auto parts = writeParts(connection, recipe); !parts)
        return parts;
    return transaction->commit();
}

// Returns false, with nothing written, if the id is unknown, and true only after the commit has
// succeeded.
platform::Result<bool> PostgresCatalogueEdits::deleteRecipe(int id)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    PostgresConnection& connection = lease->connection();
    auto transaction = platform::PostgresTransaction::begin(connection);
    if (!transaction)
        return transaction.error();
    // The name must be read before the row goes, because links from other recipes are stored by
    // name and could not be found afterwards.
    auto names = PostgresRecords::select<EditRows::Text>(connection, "SELECT name AS text FROM recipe WHERE id = $1", id);
    if (!names)
        return names.error();
    if (names->empty())
        return false;
    for (const char* sql : {"DELETE FROM recipe_line WHERE recipe_id = $1", "DELETE FROM recipe_link WHERE recipe_id = $1",
                            "DELETE FROM category_recipe WHERE recipe_id = $1", "DELETE FROM recipe WHERE id = $1"})
        if (auto removed = run(connection, sql, id); !removed)
            return removed.error();
    if (auto unlinked = run(connection, "DELETE FROM recipe_link WHERE recipename = $1", names->front().text);
        !unlinked)
        return unlinked.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return true;
}

// Equal positions are settled by recipe id. An unknown category and an empty one look alike: both
// give an empty list.
platform::Result<std::vector<int>> PostgresCatalogueEdits::categoryOrder(int categoryId)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = PostgresRecords::select<EditRows::Number>(
        lease->connection(),
        "SELECT recipe_id AS n FROM category_recipe WHERE category_id = $1 ORDER BY position, recipe_id", categoryId);
    if (!rows)
        return rows.error();
    return EditRows::numbers(*rows);
}

// Renumbers a category from the list: ids 12, 7, 30 get positions 0, 1, 2 and recorders 1, 2, 3.
// Members left out keep their old numbers, and an id that is not a member changes no row but still
// uses up a place.
platform::Status PostgresCatalogueEdits::setCategoryOrder(int categoryId, const std::vector<int>& recipes)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    PostgresConnection& connection = lease->connection();
    auto transaction = platform::PostgresTransaction::begin(connection);
    if (!transaction)
        return transaction.error();
    int position = 0;
    for (int recipe : recipes) {
        // The app sorts a list by recorder, the server by position: both follow.
        auto moved = run(connection,
                         "UPDATE category_recipe SET position = $1, recorder = $2 WHERE category_id = $3 AND "
                         "recipe_id = $4",
                         position, position + 1, categoryId, recipe);
        if (!moved)
            return moved;
        ++position;
    }
    return transaction->commit();
}

platform::Result<std::vector<IngredientRecord>> PostgresCatalogueEdits::ingredients()
{
    return listOf(m_pool, "SELECT id, name, plural, category_id FROM ingredient ORDER BY name, id",
                  EditRows::ingredients);
}

platform::Result<int> PostgresCatalogueEdits::createIngredient(const IngredientRecord& ingredient)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    PostgresConnection& connection = lease->connection();
    auto transaction = platform::PostgresTransaction::begin(connection);
    if (!transaction)
        return transaction.error();
    if (auto locked = run(connection, "LOCK TABLE ingredient IN SHARE ROW EXCLUSIVE MODE"); !locked)
        return locked.error();
    // Finding the id and inserting are one statement, yet the lock is still needed, as two such
    // statements side by side could see the same maximum. MAX without GROUP BY gives one row even
    // on an empty table, so the first ingredient gets id 1.
    auto made = PostgresRecords::select<EditRows::Number>(
        connection,
        "INSERT INTO ingredient (id, name, plural, category_id) "
        "SELECT COALESCE(MAX(id), 0) + 1, $1, $2, $3 FROM ingredient RETURNING id AS n",
        ingredient.name, ingredient.plural, ingredient.category_id);
    if (!made)
        return made.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return made->empty() ? 0 : static_cast<int>(made->front().n);
}

platform::Result<std::vector<ListChoice>> PostgresCatalogueEdits::shoppingCategories()
{
    // The column is renamed to name so that this query and the one in recipeCategories can both be
    // read through EditRows::choices.
    return listOf(m_pool, "SELECT id, category AS name FROM shopping_category ORDER BY position, id",
                  EditRows::choices);
}

platform::Result<std::vector<ListChoice>> PostgresCatalogueEdits::recipeCategories()
{
    return listOf(m_pool, "SELECT id, category AS name FROM recipe_category ORDER BY catorder, id", EditRows::choices);
}

// Runs the caller's work as one transaction; if work returns an error, the commit is not reached.
// The sections object shares the transaction's connection, so its statements and table locks last
// until this commit, and it must not be kept after work returns. An update that found no row is
// committed like the rest unless work turns it into an error.
platform::Status PostgresCatalogueEdits::inSections(const SectionsWork& work)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto transaction = platform::PostgresTransaction::begin(lease->connection());
    if (!transaction)
        return transaction.error();
    PostgresCatalogueSections sections(lease->connection());
    if (auto done = work(sections); !done)
        return done;
    return transaction->commit();
}

} // namespace server::console
