/*
 * Lists and edits the catalogue's sections: recipe and shopping categories, ingredients, cooking
 * times and content pages, as well as the picture columns. Statements go through the one
 * connection in m_connection, and nothing here begins or commits, so the caller, such as
 * PostgresCatalogueEdits::inSections, must do both. New rows take their id from nextId, whose lock
 * must last until that commit. Edits report either a plain status or, through changed, whether a
 * row was found.
 */
#include "server/console/PostgresCatalogueSections.h"

#include "platform/postgres/PostgresConnection.h"
#include "server/PostgresRecords.h"
#include "server/console/SectionRows.h"

namespace server::console {

// Tells whether the statement touched a row. PostgreSQL counts the rows an UPDATE matches even if
// their values stay the same, so saving a record unchanged still gives true; false means nothing
// matched.
template <class... Values>
platform::Result<bool> PostgresCatalogueSections::changed(std::string_view sql, const Values&... values)
{
    auto rows = m_connection.run(sql, values...);
    if (!rows)
        return rows.error();
    return rows->changedRows() > 0;
}

template <class... Values>
platform::Status PostgresCatalogueSections::run(std::string_view sql, const Values&... values)
{
    auto rows = m_connection.run(sql, values...);
    if (!rows)
        return rows.error();
    return platform::Status::success();
}

// The lock comes first, or the maximum could be out of date by the insert. PostgreSQL refuses LOCK
// TABLE outside a transaction block, so one must be open. Ids 3, 4 and 9 give 10, and an empty
// table gives 1. A table name cannot be a bound parameter, so it is joined into the text and must
// stay a literal from this code.
platform::Result<int> PostgresCatalogueSections::nextId(const char* table)
{
    // The ids are the catalogue's own numbers, not a sequence: new ones
    // follow the largest, under a lock (held to the caller's commit) so two
    // instances never take one.
    if (auto locked = run(std::string("LOCK TABLE ") + table + " IN SHARE ROW EXCLUSIVE MODE"); !locked)
        return locked.error();
    auto rows = PostgresRecords::select<SectionRows::Id>(m_connection,
                                               std::string("SELECT COALESCE(MAX(id), 0) + 1 AS id FROM ") + table);
    if (!rows)
        return rows.error();
    return rows->empty() ? 1 : rows->front().id;
}

// Numbers rows by their place in ids, counting from first: with first 1, ids 7, 3, 9 get 1, 2, 3.
// An id without a row still uses up its number, and rows not listed keep theirs.
platform::Status PostgresCatalogueSections::order(const char* table, const char* column, int first,
                                                  const std::vector<int>& ids)
{
    // IS DISTINCT FROM treats null as an ordinary value, so a row with no place yet is numbered
    // too; a plain inequality would skip it.
    const std::string sql = std::string("UPDATE ") + table + " SET " + column + " = $1::integer WHERE id = $2::integer AND " +
                            column + " IS DISTINCT FROM $1::integer";
    int place = first;
    for (int id : ids) {
        // Rows already in their place are not written, so the change log
        // names only what moved.
        if (auto status = run(sql, place, id); !status)
            return status;
        ++place;
    }
    return platform::Status::success();
}

platform::Result<std::vector<RecipeCategoryRecord>> PostgresCatalogueSections::recipeCategories()
{
    // The count is a subquery, so a category without recipes is still listed, with 0.
    auto rows = PostgresRecords::select<SectionRows::Category>(
        m_connection, "SELECT c.id, c.category, c.image, c.catorder, "
                      "(SELECT COUNT(*) FROM category_recipe cr WHERE cr.category_id = c.id) AS recipes "
                      "FROM recipe_category c ORDER BY c.catorder, c.id");
    if (!rows)
        return rows.error();
    return SectionRows::recipeCategories(*rows);
}

platform::Result<std::vector<ShoppingCategoryRecord>> PostgresCatalogueSections::shoppingCategories()
{
    auto rows = PostgresRecords::select<SectionRows::Section>(
        m_connection, "SELECT s.id, s.category, s.position, "
                      "(SELECT COUNT(*) FROM ingredient i WHERE i.category_id = s.id) AS ingredients "
                      "FROM shopping_category s ORDER BY s.position, s.id");
    if (!rows)
        return rows.error();
    return SectionRows::shoppingCategories(*rows);
}

platform::Result<std::vector<IngredientRecord>> PostgresCatalogueSections::ingredients()
{
    // DISTINCT counts a recipe once however many of its lines use the ingredient: two lines in
    // recipe 5 and one in recipe 8 give 2.
    auto rows = PostgresRecords::select<SectionRows::Ingredient>(
        m_connection, "SELECT i.id, i.name, i.plural, i.category_id, "
                      "(SELECT COUNT(DISTINCT l.recipe_id) FROM recipe_line l WHERE l.item = i.id) AS recipes "
                      "FROM ingredient i ORDER BY lower(i.name), i.id");
    if (!rows)
        return rows.error();
    return SectionRows::ingredients(*rows);
}

platform::Result<std::vector<CookingTimeRecord>> PostgresCatalogueSections::cookingTimes()
{
    auto rows = PostgresRecords::select<SectionRows::Time>(
        m_connection, "SELECT id, title, position, from_minutes, to_minutes FROM cooking_time ORDER BY position, id");
    if (!rows)
        return rows.error();
    return SectionRows::cookingTimes(*rows);
}

platform::Result<std::vector<ContentPageRecord>> PostgresCatalogueSections::contentPages()
{
    // Rows of one page come out together, in the contorder that replace gave them. The C collation
    // compares bytes, so the page order does not depend on the database's locale.
    auto rows = PostgresRecords::select<SectionRows::Content>(
        m_connection, "SELECT page, tag, content FROM content_row ORDER BY page COLLATE \"C\", contorder, id");
    if (!rows)
        return rows.error();
    return SectionRows::contentPages(*rows);
}

// Puts the category last. MAX gives one row even for an empty table, so the INSERT still adds a
// row there, with catorder 1, the number orderRecipeCategories starts from.
platform::Result<int> PostgresCatalogueSections::add(const RecipeCategoryRecord& record)
{
    auto id = nextId("recipe_category");
    if (!id)
        return id;
    if (auto status = run("INSERT INTO recipe_category (id, category, image, catorder) "
                          "SELECT $1::integer, $2::text, $3::text, COALESCE(MAX(catorder), 0) + 1 FROM recipe_category",
                          *id, record.category, record.image);
        !status)
        return status.error();
    return id;
}

platform::Result<int> PostgresCatalogueSections::add(const ShoppingCategoryRecord& record)
{
    auto id = nextId("shopping_category");
    if (!id)
        return id;
    // Places here count from 0, unlike catorder: an empty table gives -1 + 1 = 0, in step with
    // orderShoppingCategories.
    if (auto status = run("INSERT INTO shopping_category (id, category, position) "
                          "SELECT $1::integer, $2::text, COALESCE(MAX(position), -1) + 1 FROM shopping_category",
                          *id, record.category);
        !status)
        return status.error();
    return id;
}

// Ingredients are listed by name, so there is no place to work out.
// PostgresCatalogueEdits::createIngredient takes the same lock on this table, so the two cannot
// hand out one id.
platform::Result<int> PostgresCatalogueSections::add(const IngredientRecord& record)
{
    auto id = nextId("ingredient");
    if (!id)
        return id;
    if (auto status = run("INSERT INTO ingredient (id, name, plural, category_id) "
                          "VALUES ($1::integer, $2::text, $3::text, $4::integer)",
                          *id, record.name, record.plural, record.category_id);
        !status)
        return status.error();
    return id;
}

platform::Result<int> PostgresCatalogueSections::add(const CookingTimeRecord& record)
{
    auto id = nextId("cooking_time");
    if (!id)
        return id;
    if (auto status = run("INSERT INTO cooking_time (id, title, position, from_minutes, to_minutes) "
                          "SELECT $1::integer, $2::text, COALESCE(MAX(position), -1) + 1, $3::integer, $4::integer "
                          "FROM cooking_time",
                          *id, record.title, record.fromMinutes, record.toMinutes);
        !status)
        return status.error();
    return id;
}

// Changes the name only. Image and place have their own calls, setCategoryImage and
// orderRecipeCategories, so a rename cannot undo them.
platform::Result<bool> PostgresCatalogueSections::update(const RecipeCategoryRecord& record)
{
    return changed("UPDATE recipe_category SET category = $1::text WHERE id = $2::integer", record.category, record.id);
}

platform::Result<bool> PostgresCatalogueSections::update(const ShoppingCategoryRecord& record)
{
    return changed("UPDATE shopping_category SET category = $1::text WHERE id = $2::integer", record.category,
                   record.id);
}

platform::Result<bool> PostgresCatalogueSections::update(const IngredientRecord& record)
{
    return changed("UPDATE ingredient SET name = $1::text, plural = $2::text, category_id = $3::integer "
                   "WHERE id = $4::integer",
                   record.name, record.plural, record.category_id, record.id);
}

platform::Result<bool> PostgresCatalogueSections::update(const CookingTimeRecord& record)
{
    return changed("UPDATE cooking_time SET title = $1::text, from_minutes = $2::integer, to_minutes = $3::integer "
                   "WHERE id = $4::integer",
                   record.title, record.fromMinutes, record.toMinutes, record.id);
}

// Swaps a page's whole content, numbering the new rows from 1. Without the caller's transaction a
// failed insert would leave the page cut short. A page with no rows disappears from contentPages,
// which lists only what content_row holds.
platform::Status PostgresCatalogueSections::replace(const ContentPageRecord& page)
{
    if (auto status = run("DELETE FROM content_row WHERE page = $1::text", page.page); !status)
        return status;
    int order = 0;
    for (const auto& row : page.rows) {
        if (auto status = run("INSERT INTO content_row (page, tag, content, contorder) "
                              "VALUES ($1::text, $2::text, $3::text, $4::integer)",
                              page.page, row.tag, row.content, ++order);
            !status)
            return status;
    }
    return platform::Status::success();
}

platform::Result<bool> PostgresCatalogueSections::removeRecipeCategory(int id)
{
    return changed("DELETE FROM recipe_category WHERE id = $1::integer", id);
}

platform::Result<bool> PostgresCatalogueSections::removeShoppingCategory(int id)
{
    return changed("DELETE FROM shopping_category WHERE id = $1::integer", id);
}

// The usage rows are cleared whether or not the ingredient exists; the result speaks only for the
// ingredient row. The three deletes rely on the caller's transaction to stand or fall together.
platform::Result<bool> PostgresCatalogueSections::removeIngredient(int id)
{
    // Its counts of shopping-list additions, in all and by day, go with it.
    if (auto status = run("DELETE FROM ingredient_usage_day WHERE item = $1::integer", id); !status)
        return status.error();
    if (auto status = run("DELETE FROM ingredient_usage WHERE item = $1::integer", id); !status)
        return status.error();
    return changed("DELETE FROM ingredient WHERE id = $1::integer", id);
}

platform::Result<bool> PostgresCatalogueSections::removeCookingTime(int id)
{
    return changed("DELETE FROM cooking_time WHERE id = $1::integer", id);
}

// A page can span many rows; true means at least one was removed.
platform::Result<bool> PostgresCatalogueSections::removeContentPage(const std::string& page)
{
    return changed("DELETE FROM content_row WHERE page = $1::text", page);
}

// Starts at 1, as add does for the first category; the other two lists start at 0.
platform::Status PostgresCatalogueSections::orderRecipeCategories(const std::vector<int>& ids)
{
    return order("recipe_category", "catorder", 1, ids);
}

platform::Status PostgresCatalogueSections::orderShoppingCategories(const std::vector<int>& ids)
{
    return order("shopping_category", "position", 0, ids);
}

platform::Status PostgresCatalogueSections::orderCookingTimes(const std::vector<int>& ids)
{
    return order("cooking_time", "position", 0, ids);
}

platform::Result<bool> PostgresCatalogueSections::setCategoryImage(int id, const std::string& image)
{
    return changed("UPDATE recipe_category SET image = $1::text WHERE id = $2::integer", image, id);
}

// Both columns are written each time, so a caller changing one must pass the current value of the
// other. updateRecipe leaves them alone.
platform::Result<bool> PostgresCatalogueSections::setRecipePictures(int id, const std::string& image,
                                                                    const std::string& thumbnail)
{
    return changed("UPDATE recipe SET image = $1::text, thumbnail = $2::text WHERE id = $3::integer", image, thumbnail,
                   id);
}

} // namespace server::console
