#include "server/console/SqliteCatalogueEdits.h"

#include "platform/sqlite/SqliteTransaction.h"
#include "server/CatalogueStore.h"
#include "server/console/RecipeMethod.h"

#include <algorithm>
#include <map>
#include <set>

namespace server::console {

namespace {

struct RecipeRow {
    int id = 0;
    std::string name;
    std::string synopsis;
    std::string image;
    std::string thumbnail;
    std::string video;
    std::string blogurl;
    int prep_time = 0;
    int cook_time = 0;
    int total_time = 0;
    std::string serves;
    std::string desc;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
        v("name", name);
        v("synopsis", synopsis);
        v("image", image);
        v("thumbnail", thumbnail);
        v("video", video);
        v("blogurl", blogurl);
        v("prep_time", prep_time);
        v("cook_time", cook_time);
        v("total_time", total_time);
        v("serves", serves);
        v("desc", desc);
    }
};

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

struct TextRow {
    std::string text;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("text", text);
    }
};

struct MembershipRow {
    int recipe_id = 0;
    int category_id = 0;
    int hidden = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("recipe_id", recipe_id);
        v("category_id", category_id);
        v("hidden", hidden);
    }
};

struct NumberRow {
    std::int64_t n = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("n", n);
    }
};

struct IngredientRow {
    IngredientRecord ingredient;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", ingredient.id);
        v("name", ingredient.name);
        v("plural", ingredient.plural);
        v("category_id", ingredient.category_id);
    }
};

struct ChoiceRow {
    ListChoice choice;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", choice.id);
        v("name", choice.name);
    }
};

platform::Result<std::int64_t> numberOf(platform::RecordStore& store, std::string_view sql, int value)
{
    auto rows = store.select<NumberRow>(sql, value);
    if (!rows)
        return rows.error();
    return rows->empty() ? 0 : rows->front().n;
}

// Lines, links and category entries of a recipe, written anew. Category
// entries the recipe keeps stay where they are; new ones go last.
platform::Status writeParts(platform::RecordStore& store, const RecipeRecord& recipe)
{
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
    auto kept = store.select<MembershipRow>(
        "SELECT recipe_id, category_id, hidden FROM category_recipe WHERE recipe_id = ?", recipe.id);
    if (!kept)
        return kept.error();
    std::map<int, bool> wanted;
    for (const RecipeRecord::Listing& listing : recipe.categories)
        wanted[listing.category] = listing.hidden;
    std::set<int> present;
    for (const MembershipRow& row : *kept) {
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

} // namespace

platform::Result<std::vector<RecipeSummary>> SqliteCatalogueEdits::recipes()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<RecipeRow>("SELECT id, name, thumbnail FROM recipe ORDER BY name, id");
    if (!rows)
        return rows.error();
    auto members = lease->store().select<MembershipRow>(
        "SELECT recipe_id, category_id, hidden FROM category_recipe ORDER BY category_id");
    if (!members)
        return members.error();
    std::map<int, RecipeSummary> byId;
    std::vector<RecipeSummary> list;
    for (const RecipeRow& row : *rows)
        byId[row.id] = RecipeSummary{row.id, row.name, row.thumbnail, true, {}, {}};
    for (const MembershipRow& member : *members) {
        auto found = byId.find(member.recipe_id);
        if (found == byId.end())
            continue;
        found->second.categories.push_back(member.category_id);
        found->second.hidden = found->second.hidden && member.hidden != 0;
        if (member.hidden != 0)
            found->second.hiddenIn.push_back(member.category_id);
    }
    for (const RecipeRow& row : *rows)
        list.push_back(std::move(byId[row.id]));
    return list;
}

platform::Result<std::optional<RecipeRecord>> SqliteCatalogueEdits::recipe(int id)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::RecordStore& store = lease->store();
    auto rows = store.select<RecipeRow>("SELECT id, name, synopsis, image, thumbnail, video, blogurl, prep_time, "
                                        "cook_time, total_time, serves, \"desc\" FROM recipe WHERE id = ?",
                                        id);
    if (!rows)
        return rows.error();
    if (rows->empty())
        return std::optional<RecipeRecord>{};
    RecipeRow& row = rows->front();
    RecipeRecord recipe;
    recipe.id = row.id;
    recipe.name = row.name;
    recipe.synopsis = row.synopsis;
    recipe.serves = row.serves;
    recipe.prep_time = row.prep_time;
    recipe.cook_time = row.cook_time;
    recipe.total_time = row.total_time;
    recipe.steps = RecipeMethod::stepsOf(row.desc);
    recipe.video = row.video;
    recipe.blogurl = row.blogurl;
    recipe.image = row.image;
    recipe.thumbnail = row.thumbnail;
    auto lines = store.select<LineRow>("SELECT heading, item, value, valueDisplay, type, \"ignore\", optional, "
                                       "showname, showplural, ingorder FROM recipe_line WHERE recipe_id = ? "
                                       "ORDER BY position",
                                       id);
    if (!lines)
        return lines.error();
    for (LineRow& line : *lines)
        recipe.lines.push_back(std::move(line.line));
    auto links = store.select<TextRow>(
        "SELECT recipename AS text FROM recipe_link WHERE recipe_id = ? ORDER BY position", id);
    if (!links)
        return links.error();
    for (TextRow& link : *links)
        recipe.related.push_back(std::move(link.text));
    auto members = store.select<MembershipRow>(
        "SELECT recipe_id, category_id, hidden FROM category_recipe WHERE recipe_id = ? ORDER BY category_id", id);
    if (!members)
        return members.error();
    for (const MembershipRow& member : *members)
        recipe.categories.push_back({member.category_id, member.hidden != 0});
    return std::optional<RecipeRecord>(std::move(recipe));
}

platform::Result<std::optional<int>> SqliteCatalogueEdits::recipeNamed(const std::string& name)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<NumberRow>("SELECT id AS n FROM recipe WHERE name = ?", name);
    if (!rows)
        return rows.error();
    if (rows->empty())
        return std::optional<int>{};
    return std::optional<int>(static_cast<int>(rows->front().n));
}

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
    values.insert(values.begin() + 2, recipe.thumbnail);
    values.insert(values.begin() + 2, recipe.image);
    auto added = store.execute("INSERT INTO recipe (name, synopsis, image, thumbnail, video, blogurl, preptime, "
                               "prep_time, cooktime, cook_time, totaltime, total_time, serves, \"desc\") "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                               values);
    if (!added)
        return added.error();
    RecipeRecord made = recipe;
    made.id = static_cast<int>(store.database().lastInsertRowId());
    if (auto parts = writeParts(store, made); !parts)
        return parts.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return made.id;
}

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

platform::Result<bool> SqliteCatalogueEdits::deleteRecipe(int id)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::RecordStore& store = lease->store();
    auto transaction = platform::SqliteTransaction::beginImmediate(store.database());
    if (!transaction)
        return transaction.error();
    auto names = store.select<TextRow>("SELECT name AS text FROM recipe WHERE id = ?", id);
    if (!names)
        return names.error();
    if (names->empty())
        return false;
    for (const char* sql : {"DELETE FROM recipe_line WHERE recipe_id = ?", "DELETE FROM recipe_link WHERE recipe_id = ?",
                            "DELETE FROM category_recipe WHERE recipe_id = ?",
                            "DELETE FROM recipe WHERE id = ?"})
        if (auto removed = store.execute(sql, {id}); !removed)
            return removed.error();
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
    auto rows = lease->store().select<NumberRow>(
        "SELECT recipe_id AS n FROM category_recipe WHERE category_id = ? ORDER BY position, recipe_id", categoryId);
    if (!rows)
        return rows.error();
    std::vector<int> order;
    for (const NumberRow& row : *rows)
        order.push_back(static_cast<int>(row.n));
    return order;
}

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
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<IngredientRow>(
        "SELECT id, name, plural, category_id FROM ingredient ORDER BY name, id");
    if (!rows)
        return rows.error();
    std::vector<IngredientRecord> list;
    for (IngredientRow& row : *rows)
        list.push_back(std::move(row.ingredient));
    return list;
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
    return static_cast<int>(lease->store().database().lastInsertRowId());
}

platform::Result<std::vector<ListChoice>> SqliteCatalogueEdits::shoppingCategories()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<ChoiceRow>(
        "SELECT id, category AS name FROM shopping_category ORDER BY position, id");
    if (!rows)
        return rows.error();
    std::vector<ListChoice> list;
    for (ChoiceRow& row : *rows)
        list.push_back(std::move(row.choice));
    return list;
}

platform::Result<std::vector<ListChoice>> SqliteCatalogueEdits::recipeCategories()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<ChoiceRow>(
        "SELECT id, category AS name FROM recipe_category ORDER BY catorder, id");
    if (!rows)
        return rows.error();
    std::vector<ListChoice> list;
    for (ChoiceRow& row : *rows)
        list.push_back(std::move(row.choice));
    return list;
}

} // namespace server::console
