/*
 * Reads and writes recipes, their parts and the lists around them in SQLite, with each method
 * leasing a connection from the pool for its own duration. Changes that span several statements
 * run in an immediate transaction, which takes SQLite's write lock at the start, so what they read
 * cannot be changed by another writer before they commit. Creating and updating a recipe share
 * recipeValues() for the main row and writeParts() for its lines, links and category entries.
 * Failures come back as results, and a return before commit() leaves the transaction uncommitted.
 */
#include "server/console/SqliteCatalogueEdits.h"

#include "platform/sqlite/SqliteTransaction.h"
#include "server/CatalogueStore.h"
#include "server/console/EditRows.h"
#include "server/console/RecipeMethod.h"
#include "server/console/SqliteCatalogueSections.h"

#include <algorithm>
#include <map>
#include <set>

namespace server::console {

namespace {

// Lets the store fill a RecipeLine directly, column by column. The position column is left out
// because the order of the rows already carries it.
struct LineRow {
    RecipeLine line;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("heading", line.heading);
        v("item", line.item);
        v("value", line.value);
        v("valueDisplay", line.valueDisplay);
        v("type", line.type);
        v("ignore", line.ignore);
        v("optional", line.optional);
        v("showname", line.showname);
        v("showplural", line.showplural);
        v("ingorder", line.ingorder);
    }
};

platform::Result<std::int64_t> numberOf(platform::RecordStore& store, std::string_view sql, int value)
{
    auto rows = store.select<EditRows::Number>(sql, value);
    if (!rows)
        return rows.error();
    // A query without rows counts as 0. An aggregate such as MAX still returns one row on an empty
    // table, so a default chosen in the SQL, like the -1 in writeParts(), comes through unchanged.
    return rows->empty() ? 0 : rows->front().n;
}

// Lines, links and category entries of a recipe, written anew. Category
// entries the recipe keeps stay where they are; new ones go last.
platform::Status writeParts(platform::RecordStore& store, const RecipeRecord& recipe)
{
    // Lines and links have no identity worth keeping, so they are removed and inserted again with
    // positions counted from 0. This needs the caller's transaction: without it, a failure halfway
    // would leave the recipe with only some of its lines.
    for (const char* sql : {"DELETE FROM recipe_line WHERE recipe_id = ?", "DELETE FROM recipe_link WHERE recipe_id = ?"})
        if (auto removed = store.execute(sql, {recipe.id}); !removed)
            return removed;
    int position = 0;
    for (const RecipeLine& line : recipe.lines) {
        auto added = store.execute(
            "INSERT INTO recipe_line (recipe_id, position, heading, item, value, valueDisplay, type, \"ignore\", "
            "optional, showname, showplural, ingorder) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {recipe.id, position++, line.heading, line.item, line.value, line.valueDisplay, line.type, line.ignore,
             line.optional, line.showname, line.showplural, line.ingorder});
        if (!added)
            return added;
    }
    position = 0;
    for (const std::string& linked : recipe.related) {
        auto added = store.execute("INSERT INTO recipe_link (recipe_id, position, recipename) VALUES (?, ?, ?)",
                                   {recipe.id, position++, linked});
        if (!added)
            return added;
    }
    auto kept = store.select<EditRows::Membership>(
        "SELECT recipe_id, category_id, hidden FROM category_recipe WHERE recipe_id = ?", recipe.id);
    if (!kept)
        return kept.error();
    // Keyed by category, so a category listed twice becomes one entry and the last listing decides
    // whether it is hidden.
    std::map<int, bool> wanted;
    for (const RecipeRecord::Listing& listing : recipe.categories)
        wanted[listing.category] = listing.hidden;
    std::set<int> present;
    // Compares the stored entries with the wanted ones: those no longer wanted are deleted, and
    // the others are noted in present so that the loop below does not insert them again. Their
    // position and recorder are not touched.
    for (const EditRows::Membership& row : *kept) {
        if (!wanted.count(row.category_id)) {
            auto removed = store.execute("DELETE FROM category_recipe WHERE category_id = ? AND recipe_id = ?",
                                         {row.category_id, recipe.id});
            if (!removed)
                return removed;
            continue;
        }
        present.insert(row.category_id);
        if ((row.hidden != 0) != wanted[row.category_id]) {
            auto shown = store.execute("UPDATE category_recipe SET hidden = ? WHERE category_id = ? AND recipe_id = ?",
                                       {wanted[row.category_id] ? 1 : 0, row.category_id, recipe.id});
            if (!shown)
                return shown;
        }
    }
    for (const auto& [category, hidden] : wanted) {
        if (present.count(category))
            continue;
        // Takes the larger of the two order columns, since setCategoryOrder() writes recorder one
        // above position. Three recipes at positions 0 to 2 have recorders 1 to 3, so the next one
        // gets 4 in both columns and sorts last by either. In an empty category the inner MAX
        // values are null, COALESCE gives -1, and the first entry gets 0.
        auto last = numberOf(store, "SELECT COALESCE(MAX(MAX(position), MAX(recorder)), -1) AS n FROM category_recipe "
                                    "WHERE category_id = ?",
                             category);
        if (!last)
            return last.error();
        const std::int64_t next = *last + 1;
        auto added = store.execute(
            "INSERT INTO category_recipe (category_id, recipe_id, position, recorder, hidden) VALUES (?, ?, ?, ?, ?)",
            {category, recipe.id, next, next, hidden ? 1 : 0});
        if (!added)
            return added;
    }
    return {};
}

// The order must match the SET list in updateRecipe() and, once the two pictures are put in, the
// column list in createRecipe(). Each duration appears twice, first as text and then as the
// number, because the table keeps both. Image and thumbnail are left out since an update does not
// write them.
std::vector<platform::SqliteValue> recipeValues(const RecipeRecord& recipe)
{
    return {recipe.name,
            recipe.synopsis,
            recipe.video,
            recipe.blogurl,
            CatalogueStore::durationText(recipe.prep_time),
            recipe.prep_time,
            CatalogueStore::durationText(recipe.cook_time),
            recipe.cook_time,
            CatalogueStore::durationText(recipe.total_time),
            recipe.total_time,
            recipe.serves,
            RecipeMethod::methodOf(recipe.steps)};
}

// Runs a query without parameters and passes its rows to take. Row and Out are deduced from the
// signature of take, so the converter alone decides which struct the columns are read into.
template <class Row, class Out>
platform::Result<std::vector<Out>> listOf(ConnectionPool& pool, std::string_view sql,
                                          std::vector<Out> (*take)(std::vector<Row>&))
{
    auto lease = pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<Row>(sql);
    if (!rows)
        return rows.error();
    return take(*rows);
}

} // namespace

platform::Result<std::vector<RecipeSummary>> SqliteCatalogueEdits::recipes()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<EditRows::Recipe>("SELECT id, name, thumbnail FROM recipe ORDER BY name, id");
    if (!rows)
        return rows.error();
    // Reads the memberships of all recipes in one query, leaving it to summaries() to match them
    // to recipes, rather than running a query for each recipe.
    auto members = lease->store().select<EditRows::Membership>(
        "SELECT recipe_id, category_id, hidden FROM category_recipe ORDER BY category_id");
    if (!members)
        return members.error();
    return EditRows::summaries(*rows, *members);
}

// An unknown id is a successful result holding an empty optional, so callers must check both the
// result and the optional. The record is put together from four queries on one connection: main
// row, lines, links and category entries.
platform::Result<std::optional<RecipeRecord>> SqliteCatalogueEdits::recipe(int id)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::RecordStore& store = lease->store();
    auto rows = store.select<EditRows::Recipe>("SELECT id, name, synopsis, image, thumbnail, video, blogurl, prep_time, "
                                        "cook_time, total_time, serves, \"desc\" FROM recipe WHERE id = ?",
                                        id);
    if (!rows)
        return rows.error();
    if (rows->empty())
        return std::optional<RecipeRecord>{};
    RecipeRecord recipe = EditRows::recordOf(rows->front());
    auto lines = store.select<LineRow>("SELECT heading, item, value, valueDisplay, type, \"ignore\", optional, "
                                       "showname, showplural, ingorder FROM recipe_line WHERE recipe_id = ? "
                                       "ORDER BY position",
                                       id);
    if (!lines)
        return lines.error();
    for (LineRow& line : *lines)
        recipe.lines.push_back(std::move(line.line));
    auto links = store.select<EditRows::Text>(
        "SELECT recipename AS text FROM recipe_link WHERE recipe_id = ? ORDER BY position", id);
    if (!links)
        return links.error();
    auto members = store.select<EditRows::Membership>(
        "SELECT recipe_id, category_id, hidden FROM category_recipe WHERE recipe_id = ? ORDER BY category_id", id);
    if (!members)
        return members.error();
    EditRows::addLinksAndCategories(recipe, *links, *members);
    return std::optional<RecipeRecord>(std::move(recipe));
}

// Gives an empty optional when no recipe has the name. If several do, the first row the database
// returns is taken, as the query sets no order.
platform::Result<std::optional<int>> SqliteCatalogueEdits::recipeNamed(const std::string& name)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<EditRows::Number>("SELECT id AS n FROM recipe WHERE name = ?", name);
    if (!rows)
        return rows.error();
    if (rows->empty())
        return std::optional<int>{};
    return std::optional<int>(static_cast<int>(rows->front().n));
}

// Any id in the given record is ignored: the database assigns one, and the return value is the
// only way the caller learns it.
platform::Result<int> SqliteCatalogueEdits::createRecipe(const RecipeRecord& recipe)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::RecordStore& store = lease->store();
    auto transaction = platform::SqliteTransaction::beginImmediate(store.database());
    if (!transaction)
        return transaction.error();
    std::vector<platform::SqliteValue> values = recipeValues(recipe);
    // Both go in at index 2, thumbnail first, so the image inserted after it pushes it to index 3.
    // The list then runs name, synopsis, image, thumbnail, video, as the INSERT expects, with 14
    // values in all.
    values.insert(values.begin() + 2, recipe.thumbnail);
    values.insert(values.begin() + 2, recipe.image);
    auto added = store.execute("INSERT INTO recipe (name, synopsis, image, thumbnail, video, blogurl, preptime, "
                               "prep_time, cooktime, cook_time, totaltime, total_time, serves, \"desc\") "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                               values);
    if (!added)
        return added.error();
    RecipeRecord made = recipe;
    // Must be read before writeParts(), whose own inserts would replace the connection's last row
    // id. The copy is needed because the parts are stored under this id.
    made.id = static_cast<int>(store.database().lastInsertRowId());
    if (auto parts = writeParts(store, made); !parts)
        return parts.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return made.id;
}

// The stored image and thumbnail stay as they are, whatever the record holds for them.
platform::Status SqliteCatalogueEdits::updateRecipe(const RecipeRecord& recipe)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::RecordStore& store = lease->store();
    auto transaction = platform::SqliteTransaction::beginImmediate(store.database());
    if (!transaction)
        return transaction.error();
    std::vector<platform::SqliteValue> values = recipeValues(recipe);
    // The id comes last because it fills the placeholder in the WHERE clause, after the 12 values
    // of the SET list.
    values.emplace_back(recipe.id);
    auto updated = store.execute("UPDATE recipe SET name = ?, synopsis = ?, video = ?, blogurl = ?, preptime = ?, "
                                 "prep_time = ?, cooktime = ?, cook_time = ?, totaltime = ?, total_time = ?, "
                                 "serves = ?, \"desc\" = ? WHERE id = ?",
                                 values);
    if (!updated)
        return updated;
    if (auto parts = writeParts(store, recipe); !parts)
        return parts;
    return transaction->commit();
}

// Returns false, with nothing changed, when there is no such recipe; an error means that the
// database failed.
platform::Result<bool> SqliteCatalogueEdits::deleteRecipe(int id)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::RecordStore& store = lease->store();
    auto transaction = platform::SqliteTransaction::beginImmediate(store.database());
    if (!transaction)
        return transaction.error();
    // The name is fetched before the row goes, because other recipes link to this one by name and
    // not by id.
    auto names = store.select<EditRows::Text>("SELECT name AS text FROM recipe WHERE id = ?", id);
    if (!names)
        return names.error();
    if (names->empty())
        return false;
    for (const char* sql : {"DELETE FROM recipe_line WHERE recipe_id = ?", "DELETE FROM recipe_link WHERE recipe_id = ?",
                            "DELETE FROM category_recipe WHERE recipe_id = ?",
                            "DELETE FROM recipe WHERE id = ?"})
        if (auto removed = store.execute(sql, {id}); !removed)
            return removed.error();
    // Removes the links that other recipes hold to the deleted one. This may leave gaps in their
    // positions, which does no harm as links are only sorted by position.
    if (auto unlinked = store.execute("DELETE FROM recipe_link WHERE recipename = ?", {names->front().text});
        !unlinked)
        return unlinked.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return true;
}

platform::Result<std::vector<int>> SqliteCatalogueEdits::categoryOrder(int categoryId)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // The recipe id settles ties, so entries with equal positions come back in the same order each
    // time.
    auto rows = lease->store().select<EditRows::Number>(
        "SELECT recipe_id AS n FROM category_recipe WHERE category_id = ? ORDER BY position, recipe_id", categoryId);
    if (!rows)
        return rows.error();
    return EditRows::numbers(*rows);
}

// Only moves entries that exist: an id outside the category matches no row but still uses up a
// number, and a member missing from the list keeps its old place. For the list 7, 3, recipe 7 gets
// position 0 and recorder 1, and recipe 3 gets 1 and 2.
platform::Status SqliteCatalogueEdits::setCategoryOrder(int categoryId, const std::vector<int>& recipes)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::RecordStore& store = lease->store();
    auto transaction = platform::SqliteTransaction::beginImmediate(store.database());
    if (!transaction)
        return transaction.error();
    int position = 0;
    for (int recipe : recipes) {
        // The app sorts a list by recorder, the server by position: both follow.
        auto moved = store.execute(
            "UPDATE category_recipe SET position = ?, recorder = ? WHERE category_id = ? AND recipe_id = ?",
            {position, position + 1, categoryId, recipe});
        if (!moved)
            return moved;
        ++position;
    }
    return transaction->commit();
}

platform::Result<std::vector<IngredientRecord>> SqliteCatalogueEdits::ingredients()
{
    return listOf(m_pool, "SELECT id, name, plural, category_id FROM ingredient ORDER BY name, id",
                  EditRows::ingredients);
}

platform::Result<int> SqliteCatalogueEdits::createIngredient(const IngredientRecord& ingredient)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto added = lease->store().execute("INSERT INTO ingredient (name, plural, category_id) VALUES (?, ?, ?)",
                                        {ingredient.name, ingredient.plural, ingredient.category_id});
    if (!added)
        return added.error();
    // The last row id belongs to the connection, so it has to be read under the same lease as the
    // insert.
    return static_cast<int>(lease->store().database().lastInsertRowId());
}

platform::Result<std::vector<ListChoice>> SqliteCatalogueEdits::shoppingCategories()
{
    return listOf(m_pool, "SELECT id, category AS name FROM shopping_category ORDER BY position, id", EditRows::choices);
}

platform::Result<std::vector<ListChoice>> SqliteCatalogueEdits::recipeCategories()
{
    return listOf(m_pool, "SELECT id, category AS name FROM recipe_category ORDER BY catorder, id", EditRows::choices);
}

// Everything work does through the sections object is committed together, or not at all if it
// returns a failure. SQLite does not nest transactions, so work must not begin another on this
// connection. The object lives only for this call and must not be kept.
platform::Status SqliteCatalogueEdits::inSections(const SectionsWork& work)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // Declared after the lease, so it is destroyed first, while the connection is still held.
    auto transaction = platform::SqliteTransaction::beginImmediate(lease->store().database());
    if (!transaction)
        return transaction.error();
    SqliteCatalogueSections sections(lease->store());
    if (auto done = work(sections); !done)
        return done;
    return transaction->commit();
}

} // namespace server::console
