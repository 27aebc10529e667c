/*
 * Reads and edits the catalogue's sections: recipe and shopping categories, ingredients, cooking
 * times and content pages, plus the picture columns of recipe. The list methods select into row
 * structs and pass them to SectionRows, which gives back the records. Writes go through the one
 * store in m_store: adding takes its id from nextId, reordering goes through order, and updates
 * and removals end in changed, which turns a status into whether a row was hit. No transaction is
 * opened here, so a caller that needs several statements to stand or fall together must hold one
 * on the same connection.
 */
#include "server/console/SqliteCatalogueSections.h"

#include "platform/sqlite/RecordStore.h"
#include "server/console/SectionRows.h"

namespace server::console {

// SQLite's changes() counts the rows of the latest INSERT, UPDATE or DELETE on the connection, so
// this must run straight after the statement it reports on. An UPDATE counts the rows its WHERE
// matched even when the values stay the same: saving a record unchanged still gives true, and
// false means that no row matched. A failed status returns first, since the count would then
// belong to an earlier statement.
platform::Result<bool> SqliteCatalogueSections::changed(platform::Status status)
{
    if (!status)
        return status.error();
    return m_store.database().changes() > 0;
}

// Takes one more than the highest id: ids 3 and 7 give 8, and an empty table gives 0 + 1 = 1. The
// table name is joined into the text because SQL cannot bind an identifier, so pass only fixed
// names, as the callers here do. The id is not reserved; it holds only until another insert into
// that table.
platform::Result<int> SqliteCatalogueSections::nextId(const char* table)
{
    auto rows = m_store.select<SectionRows::Id>(std::string("SELECT IFNULL(MAX(id), 0) + 1 AS id FROM ") + table);
    if (!rows)
        return rows.error();
    // MAX without GROUP BY yields one row even for an empty table, so the 1 only keeps front()
    // from being called on an empty list.
    return rows->empty() ? 1 : rows->front().id;
}

// Numbers the rows in the order of ids: with first = 1 and ids {5, 2, 9}, row 5 gets 1, row 2 gets
// 2 and row 9 gets 3. Rows missing from ids keep their old place, so pass the full list to avoid
// two rows sharing a number.
platform::Status SqliteCatalogueSections::order(const char* table, const char* column, int first,
                                                const std::vector<int>& ids)
{
    // IS NOT compares NULL as a value, so a row whose place is NULL is still written; with <> the
    // test would yield NULL and skip it.
    const std::string sql = std::string("UPDATE ") + table + " SET " + column + " = ? WHERE id = ? AND " + column +
                            " IS NOT ?";
    int place = first;
    for (int id : ids) {
        // Rows already in their place are not written, so the change log
        // names only what moved.
        if (auto status = m_store.execute(sql, {place, id, place}); !status)
            return status;
        // Advances even when nothing was written, so a row already in place, or an id with no row,
        // still uses up its number.
        ++place;
    }
    return platform::Status::success();
}

platform::Result<std::vector<RecipeCategoryRecord>> SqliteCatalogueSections::recipeCategories()
{
    // The subquery counts per category, so one without recipes stays in the list with 0; the id
    // settles equal catorder values.
    auto rows = m_store.select<SectionRows::Category>(
        "SELECT c.id, c.category, c.image, c.catorder, "
        "(SELECT COUNT(*) FROM category_recipe cr WHERE cr.category_id = c.id) AS recipes "
        "FROM recipe_category c ORDER BY c.catorder, c.id");
    if (!rows)
        return rows.error();
    return SectionRows::recipeCategories(*rows);
}

platform::Result<std::vector<ShoppingCategoryRecord>> SqliteCatalogueSections::shoppingCategories()
{
    auto rows = m_store.select<SectionRows::Section>(
        "SELECT s.id, s.category, s.position, "
        "(SELECT COUNT(*) FROM ingredient i WHERE i.category_id = s.id) AS ingredients "
        "FROM shopping_category s ORDER BY s.position, s.id");
    if (!rows)
        return rows.error();
    return SectionRows::shoppingCategories(*rows);
}

platform::Result<std::vector<IngredientRecord>> SqliteCatalogueSections::ingredients()
{
    // DISTINCT counts a recipe once however many of its lines use the ingredient: lines in recipes
    // 4, 4 and 9 give 2.
    auto rows = m_store.select<SectionRows::Ingredient>(
        "SELECT i.id, i.name, i.plural, i.category_id, "
        "(SELECT COUNT(DISTINCT l.recipe_id) FROM recipe_line l WHERE l.item = i.id) AS recipes "
        "FROM ingredient i ORDER BY i.name COLLATE NOCASE, i.id");
    if (!rows)
        return rows.error();
    return SectionRows::ingredients(*rows);
}

platform::Result<std::vector<CookingTimeRecord>> SqliteCatalogueSections::cookingTimes()
{
    auto rows = m_store.select<SectionRows::Time>(
        "SELECT id, title, position, from_minutes, to_minutes FROM cooking_time ORDER BY position, id");
    if (!rows)
        return rows.error();
    return SectionRows::cookingTimes(*rows);
}

platform::Result<std::vector<ContentPageRecord>> SqliteCatalogueSections::contentPages()
{
    // Sorting by page first keeps the rows of a page next to each other, and contorder then puts
    // them in the order in which replace wrote them.
    auto rows = m_store.select<SectionRows::Content>("SELECT page, tag, content FROM content_row ORDER BY page, contorder, id");
    if (!rows)
        return rows.error();
    return SectionRows::contentPages(*rows);
}

platform::Result<int> SqliteCatalogueSections::add(const RecipeCategoryRecord& record)
{
    auto id = nextId("recipe_category");
    if (!id)
        return id;
    // An aggregate SELECT gives exactly one row even from an empty table, so the insert also works
    // for the first category, which gets 0 + 1 = 1. The place is worked out inside the statement,
    // which is why three values are bound for four columns.
    auto status = m_store.execute("INSERT INTO recipe_category (id, category, image, catorder) "
                                  "SELECT ?, ?, ?, IFNULL(MAX(catorder), 0) + 1 FROM recipe_category",
                                  {*id, record.category, record.image});
    if (!status)
        return status.error();
    return id;
}

platform::Result<int> SqliteCatalogueSections::add(const ShoppingCategoryRecord& record)
{
    auto id = nextId("shopping_category");
    if (!id)
        return id;
    // Places here count from 0: an empty table gives -1 + 1 = 0, and a highest position of 4 gives
    // 5.
    auto status = m_store.execute("INSERT INTO shopping_category (id, category, position) "
                                  "SELECT ?, ?, IFNULL(MAX(position), -1) + 1 FROM shopping_category",
                                  {*id, record.category});
    if (!status)
        return status.error();
    return id;
}

platform::Result<int> SqliteCatalogueSections::add(const IngredientRecord& record)
{
    auto id = nextId("ingredient");
    if (!id)
        return id;
    auto status = m_store.execute("INSERT INTO ingredient (id, name, plural, category_id) VALUES (?, ?, ?, ?)",
                                  {*id, record.name, record.plural, record.category_id});
    if (!status)
        return status.error();
    return id;
}

platform::Result<int> SqliteCatalogueSections::add(const CookingTimeRecord& record)
{
    auto id = nextId("cooking_time");
    if (!id)
        return id;
    auto status = m_store.execute("INSERT INTO cooking_time (id, title, position, from_minutes, to_minutes) "
                                  "SELECT ?, ?, IFNULL(MAX(position), -1) + 1, ?, ? FROM cooking_time",
                                  {*id, record.title, record.fromMinutes, record.toMinutes});
    if (!status)
        return status.error();
    return id;
}

platform::Result<bool> SqliteCatalogueSections::update(const RecipeCategoryRecord& record)
{
    // Leaves image and catorder alone; setCategoryImage and orderRecipeCategories write those.
    return changed(m_store.execute("UPDATE recipe_category SET category = ? WHERE id = ?", {record.category, record.id}));
}

platform::Result<bool> SqliteCatalogueSections::update(const ShoppingCategoryRecord& record)
{
    return changed(
        m_store.execute("UPDATE shopping_category SET category = ? WHERE id = ?", {record.category, record.id}));
}

platform::Result<bool> SqliteCatalogueSections::update(const IngredientRecord& record)
{
    return changed(m_store.execute("UPDATE ingredient SET name = ?, plural = ?, category_id = ? WHERE id = ?",
                                   {record.name, record.plural, record.category_id, record.id}));
}

platform::Result<bool> SqliteCatalogueSections::update(const CookingTimeRecord& record)
{
    return changed(m_store.execute("UPDATE cooking_time SET title = ?, from_minutes = ?, to_minutes = ? WHERE id = ?",
                                   {record.title, record.fromMinutes, record.toMinutes, record.id}));
}

platform::Status SqliteCatalogueSections::replace(const ContentPageRecord& page)
{
    // The old rows go first, so a page that shrinks from five rows to three leaves none behind,
    // and a page passed without rows ends up deleted.
    if (auto status = m_store.execute("DELETE FROM content_row WHERE page = ?", {page.page}); !status)
        return status;
    int order = 0;
    for (const auto& row : page.rows) {
        // Asked anew for each row, because the insert before has just raised the table's highest
        // id.
        auto id = nextId("content_row");
        if (!id)
            return id.error();
        auto status = m_store.execute("INSERT INTO content_row (id, page, tag, content, contorder) VALUES (?, ?, ?, ?, ?)",
                                      {*id, page.page, row.tag, row.content, ++order});
        if (!status)
            return status;
    }
    return platform::Status::success();
}

platform::Result<bool> SqliteCatalogueSections::removeRecipeCategory(int id)
{
    return changed(m_store.execute("DELETE FROM recipe_category WHERE id = ?", {id}));
}

platform::Result<bool> SqliteCatalogueSections::removeShoppingCategory(int id)
{
    return changed(m_store.execute("DELETE FROM shopping_category WHERE id = ?", {id}));
}

platform::Result<bool> SqliteCatalogueSections::removeIngredient(int id)
{
    // Its counts of shopping-list additions, in all and by day, go with it.
    if (auto status = m_store.execute("DELETE FROM ingredient_usage_day WHERE item = ?", {id}); !status)
        return status.error();
    if (auto status = m_store.execute("DELETE FROM ingredient_usage WHERE item = ?", {id}); !status)
        return status.error();
    // Comes last so that changes() tells of the ingredient itself and not of its usage rows, of
    // which there may be none.
    return changed(m_store.execute("DELETE FROM ingredient WHERE id = ?", {id}));
}

platform::Result<bool> SqliteCatalogueSections::removeCookingTime(int id)
{
    return changed(m_store.execute("DELETE FROM cooking_time WHERE id = ?", {id}));
}

platform::Result<bool> SqliteCatalogueSections::removeContentPage(const std::string& page)
{
    return changed(m_store.execute("DELETE FROM content_row WHERE page = ?", {page}));
}

platform::Status SqliteCatalogueSections::orderRecipeCategories(const std::vector<int>& ids)
{
    // Starts at 1, as add does for this table; the two position columns start at 0.
    return order("recipe_category", "catorder", 1, ids);
}

platform::Status SqliteCatalogueSections::orderShoppingCategories(const std::vector<int>& ids)
{
    return order("shopping_category", "position", 0, ids);
}

platform::Status SqliteCatalogueSections::orderCookingTimes(const std::vector<int>& ids)
{
    return order("cooking_time", "position", 0, ids);
}

platform::Result<bool> SqliteCatalogueSections::setCategoryImage(int id, const std::string& image)
{
    return changed(m_store.execute("UPDATE recipe_category SET image = ? WHERE id = ?", {image, id}));
}

platform::Result<bool> SqliteCatalogueSections::setRecipePictures(int id, const std::string& image,
                                                                  const std::string& thumbnail)
{
    return changed(
        m_store.execute("UPDATE recipe SET image = ?, thumbnail = ? WHERE id = ?", {image, thumbnail, id}));
}

} // namespace server::console
