#include "server/CatalogueStore.h"

#include "api/itemsMap.h"
#include "api/recipelinkMap.h"
#include "server/FormFields.h"
#include "server/PlainFields.h"

#include <algorithm>
#include <map>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace server {

namespace {

using platform::SqliteValue;

std::string recipePicturePath(const std::string& folder, int recipeId, const std::string& file)
{
    return folder + "/" + std::to_string(recipeId) + "/" + file;
}

std::string joinedMethod(const std::vector<std::string>& steps)
{
    std::string method;
    for (std::size_t i = 0; i < steps.size(); ++i)
        method += (i ? "<br>" : "") + steps[i];
    return method;
}

std::string captionOf(const Catalogue::Picture& picture, const std::string& name)
{
    return picture.caption.empty() ? PictureMaker::initialsOf(name) : picture.caption;
}

platform::Status insertPicture(platform::RecordStore& store, const std::string& path, const Catalogue::Picture& size,
                               const std::string& caption)
{
    // Two recipes may not share one file, but a recipe's thumbnail and
    // picture live in different folders, so the same name is fine.
    return store.execute("INSERT INTO picture (path, width, height, caption) VALUES (?, ?, ?, ?)",
                         {path, size.width, size.height, caption});
}

platform::Status importShopping(platform::RecordStore& store, const Catalogue& catalogue)
{
    int position = 0;
    for (const auto& category : catalogue.shoppingCategories) {
        auto status = store.execute("INSERT INTO shopping_category (id, category, position) VALUES (?, ?, ?)",
                                    {category.id, category.category, position++});
        if (!status)
            return status;
    }
    for (const auto& ingredient : catalogue.ingredients) {
        auto status = store.execute("INSERT INTO ingredient (id, name, plural, category_id) VALUES (?, ?, ?, ?)",
                                    {ingredient.id, ingredient.name, ingredient.plural, ingredient.categoryId});
        if (!status)
            return status;
    }
    return {};
}

platform::Status importRecipe(platform::RecordStore& store, const Catalogue::Recipe& recipe)
{
    std::string image = recipePicturePath("recipes", recipe.id, recipe.picture.file);
    std::string thumbnail = recipePicturePath("thumbnails", recipe.id, recipe.thumbnail.file);
    auto status = store.execute(
        "INSERT INTO recipe (id, name, synopsis, image, thumbnail, video, blogurl, preptime, prep_time, cooktime, "
        "cook_time, totaltime, total_time, serves, \"desc\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {recipe.id, recipe.name, recipe.synopsis, "/media/" + image, "/media/" + thumbnail, recipe.video,
         recipe.blogurl, CatalogueStore::durationText(recipe.prepTime), recipe.prepTime,
         CatalogueStore::durationText(recipe.cookTime), recipe.cookTime, CatalogueStore::durationText(recipe.totalTime),
         recipe.totalTime, recipe.serves, joinedMethod(recipe.method)});
    if (!status)
        return status;
    int position = 0;
    for (const auto& line : recipe.lines) {
        status = store.execute(
            "INSERT INTO recipe_line (recipe_id, position, heading, item, value, valueDisplay, type, \"ignore\", "
            "optional, showname, showplural, ingorder) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {recipe.id, position++, line.heading, line.item, line.value, line.valueDisplay, line.type, line.ignore,
             line.optional, line.showname, line.showplural, line.ingorder});
        if (!status)
            return status;
    }
    position = 0;
    for (const auto& linked : recipe.related) {
        status = store.execute("INSERT INTO recipe_link (recipe_id, position, recipename) VALUES (?, ?, ?)",
                               {recipe.id, position++, linked});
        if (!status)
            return status;
    }
    if (status = insertPicture(store, image, recipe.picture, captionOf(recipe.picture, recipe.name)); !status)
        return status;
    return insertPicture(store, thumbnail, recipe.thumbnail, captionOf(recipe.thumbnail, recipe.name));
}

platform::Status importCategories(platform::RecordStore& store, const Catalogue& catalogue)
{
    const Catalogue::Picture categoryPicture{"", 512, 384, ""};
    for (const auto& category : catalogue.recipeCategories) {
        std::string image = "categories/" + category.image;
        auto status = store.execute("INSERT INTO recipe_category (id, category, image, catorder) VALUES (?, ?, ?, ?)",
                                    {category.id, category.category, "/media/" + image, category.catorder});
        if (!status)
            return status;
        int position = 0;
        for (const auto& member : category.recipes) {
            status = store.execute("INSERT INTO category_recipe (category_id, recipe_id, position, recorder, hidden) "
                                   "VALUES (?, ?, ?, ?, ?)",
                                   {category.id, member.recipeId, position++, member.recorder, member.hidden});
            if (!status)
                return status;
        }
        status = insertPicture(store, image, categoryPicture, PictureMaker::initialsOf(category.category));
        if (!status)
            return status;
    }
    return {};
}

platform::Status importTimesAndContent(platform::RecordStore& store, const Catalogue& catalogue)
{
    int position = 0;
    for (const auto& time : catalogue.cookingTimes) {
        auto status = store.execute("INSERT INTO cooking_time (id, title, position, from_minutes, to_minutes) "
                                    "VALUES (?, ?, ?, ?, ?)",
                                    {time.id, time.title, position++, time.fromMinutes, time.toMinutes});
        if (!status)
            return status;
    }
    std::map<std::string, int> nextOrder;
    for (const auto& row : catalogue.content) {
        auto status = store.execute("INSERT INTO content_row (page, tag, content, contorder) VALUES (?, ?, ?, ?)",
                                    {row.page, row.tag, row.content, ++nextOrder[row.page]});
        if (!status)
            return status;
    }
    return {};
}

struct NameRow {
    std::string name;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("name", name);
    }
};

struct PageRow {
    std::string page;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("page", page);
    }
};

struct VersionRow {
    std::int64_t version = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("version", version);
    }
};

struct PictureRow {
    std::string path;
    int width = 0;
    int height = 0;
    std::string caption;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("path", path);
        v("width", width);
        v("height", height);
        v("caption", caption);
    }
};

struct IngredientNameRow {
    int recipe_id = 0;
    std::string name;
    std::string plural;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("recipe_id", recipe_id);
        v("name", name);
        v("plural", plural);
    }
};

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

// A recipe's line with the recipe it belongs to.
struct RecipeLineRow {
    int recipe_id = 0;
    brazzly::itemsMap line;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("recipe_id", recipe_id);
        line.fields(v);
    }
};

struct RecipeLinkRow {
    int recipe_id = 0;
    brazzly::recipelinkMap link;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("recipe_id", recipe_id);
        link.fields(v);
    }
};

// Rows of these tables belong to one recipe, so the log names the answers
// they touch; picture rows touch no answer.
bool belongsToARecipe(const std::string& table)
{
    return table == "recipe" || table == "recipe_line" || table == "recipe_link" || table == "category_recipe";
}

// The condition that limits a query to some ids: the ids travel as one
// JSON list in parameter 1, whatever their number.
std::string onlyThese(const std::string& column, const CatalogueStore::Only& only)
{
    return only ? column + " IN (SELECT value FROM json_each(?1))" : "1";
}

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
    explicit ColumnsOnce(const platform::SqliteStatement& statement) : m_statement(statement) {}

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
        if (!m_mapped)
            m_columns.push_back(m_statement.columnIndex(name).value_or(-1));
        const int column = m_columns[m_next++];
        if (column < 0)
            return;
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

template <class Record>
platform::Result<std::vector<Record>> selectOnly(platform::RecordStore& store, const std::string& sql,
                                                 const CatalogueStore::Only& only)
{
    auto statement = store.database().prepare(sql);
    if (!statement)
        return statement.error();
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
        if (*step != platform::SqliteStep::row)
            return rows;
        columns.read(rows.emplace_back());
    }
}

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

void addOnce(std::vector<int>& ids, std::unordered_set<int>& seen, int id)
{
    if (seen.insert(id).second)
        ids.push_back(id);
}

std::string unit(int count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::string CatalogueStore::durationText(int minutes)
{
    if (minutes <= 0)
        return "0 mins";
    std::vector<std::string> parts;
    if (int days = minutes / 1440; days > 0)
        parts.push_back(unit(days, "day", "days"));
    if (int hours = minutes % 1440 / 60; hours > 0)
        parts.push_back(unit(hours, "hr", "hrs"));
    if (int rest = minutes % 60; rest > 0)
        parts.push_back(unit(rest, "min", "mins"));
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? " " : "") + parts[i];
    return text;
}

platform::Status CatalogueStore::import(platform::RecordStore& store, const Catalogue& catalogue)
{
    if (auto status = importShopping(store, catalogue); !status)
        return status;
    for (const auto& recipe : catalogue.recipes) {
        if (auto status = importRecipe(store, recipe); !status)
            return platform::makeError("recipe \"" + recipe.name + "\": " + status.errorText());
    }
    if (auto status = importCategories(store, catalogue); !status)
        return status;
    return importTimesAndContent(store, catalogue);
}

platform::Result<std::vector<brazzly::categoriesMap>> CatalogueStore::shoppingCategories()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return lease->store().select<brazzly::categoriesMap>("SELECT id, category FROM shopping_category ORDER BY position");
}

platform::Result<std::vector<int>> CatalogueStore::itemCategories(const std::vector<std::string>& items)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto statement = lease->store().database().prepare("SELECT category_id FROM ingredient WHERE id = ?");
    if (!statement)
        return statement.error();
    std::vector<int> categories;
    categories.reserve(items.size());
    for (const std::string& item : items) {
        auto id = FormFields::toInteger(item);
        int category = 0;
        if (id) {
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

platform::Result<std::vector<brazzly::recipecategoriesMap>> CatalogueStore::recipeCategories()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return lease->store().select<brazzly::recipecategoriesMap>(
        "SELECT id, category, image, catorder FROM recipe_category ORDER BY catorder, id");
}

platform::Result<std::vector<brazzly::recipeMap>> CatalogueStore::recipesOfCategory(int categoryId)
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

platform::Result<std::vector<brazzly::cookingTimeMap>> CatalogueStore::cookingTimes()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return lease->store().select<brazzly::cookingTimeMap>("SELECT id, title FROM cooking_time ORDER BY position");
}

platform::Result<std::vector<brazzly::recipeMap>> CatalogueStore::recipesOfCookingTime(int cookingTimeId)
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

platform::Result<std::optional<brazzly::recipeDetailsRows>> CatalogueStore::recipeNamed(const std::string& name)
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
    auto links = store.select<brazzly::recipelinkMap>(
        "SELECT recipename FROM recipe_link WHERE recipe_id = ? ORDER BY position", details.id);
    if (!links)
        return links.error();
    details.recipelinks = std::move(*links);
    return std::optional<brazzly::recipeDetailsRows>(std::move(details));
}

platform::Result<std::optional<std::string>> CatalogueStore::recipeName(int id)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<NameRow>("SELECT name FROM recipe WHERE id = ?", id);
    if (!rows)
        return rows.error();
    if (rows->empty())
        return std::optional<std::string>();
    return std::optional<std::string>(rows->front().name);
}

platform::Result<std::optional<CatalogueStore::Thumbnail>> CatalogueStore::thumbnailOf(const std::string& name)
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

platform::Result<std::vector<brazzly::contentRow>> CatalogueStore::contentOf(const std::string& page)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return lease->store().select<brazzly::contentRow>(
        "SELECT id, page, tag, content, contorder FROM content_row WHERE page = ? ORDER BY contorder", page);
}

platform::Result<std::vector<PictureMaker::Order>> CatalogueStore::pictures()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<PictureRow>("SELECT path, width, height, caption FROM picture ORDER BY path");
    if (!rows)
        return rows.error();
    std::vector<PictureMaker::Order> orders;
    for (auto& row : *rows)
        orders.push_back({std::move(row.path), row.width, row.height, std::move(row.caption)});
    return orders;
}

platform::Result<std::vector<CatalogueStore::Searchable>> CatalogueStore::searchables(const Only& only)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::RecordStore& store = lease->store();
    // The category a result names is the first, by catalogue order, that
    // shows the recipe; one without any is not published and not found.
    auto recipes = selectOnly<brazzly::recipeMap>(
        store,
        "SELECT r.id, r.name, r.image, r.thumbnail, f.category_id AS cat_id FROM recipe r JOIN "
        "(SELECT cr.recipe_id, cr.category_id, ROW_NUMBER() OVER (PARTITION BY cr.recipe_id "
        " ORDER BY c.catorder, c.id) AS n FROM category_recipe cr JOIN recipe_category c ON c.id = cr.category_id "
        " WHERE cr.hidden = 0 AND " + onlyThese("cr.recipe_id", only) + ") f ON f.recipe_id = r.id AND f.n = 1 "
        "ORDER BY r.name",
        only);
    if (!recipes)
        return recipes.error();
    auto names = selectOnly<IngredientNameRow>(
        store,
        "SELECT l.recipe_id, i.name, i.plural FROM recipe_line l JOIN ingredient i ON i.id = l.item WHERE " +
            onlyThese("l.recipe_id", only) + " ORDER BY l.recipe_id, l.position",
        only);
    if (!names)
        return names.error();
    std::unordered_map<int, std::vector<std::string>> ingredientsOf;
    for (auto& row : *names) {
        auto& list = ingredientsOf[row.recipe_id];
        list.push_back(std::move(row.name));
        if (!row.plural.empty())
            list.push_back(std::move(row.plural));
    }
    std::vector<Searchable> searchables;
    searchables.reserve(recipes->size());
    for (auto& recipe : *recipes) {
        searchables.push_back({recipe.id, std::move(recipe.name), std::move(recipe.image), std::move(recipe.thumbnail),
                               recipe.cat_id, std::move(ingredientsOf[recipe.id])});
    }
    return searchables;
}

platform::Result<std::vector<brazzly::recipeDetailsRows>> CatalogueStore::recipeDetails(const Only& only)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::RecordStore& store = lease->store();
    auto found = selectOnly<PlainFields<brazzly::recipeDetailsRows>>(
        store, "SELECT * FROM recipe WHERE " + onlyThese("id", only) + " ORDER BY id", only);
    if (!found)
        return found.error();
    auto lines = selectOnly<RecipeLineRow>(
        store,
        "SELECT l.recipe_id, l.heading, l.item, l.value, l.valueDisplay, l.type, l.\"ignore\", l.optional, i.name, "
        "i.plural, l.ingorder, l.showname, l.showplural FROM recipe_line l JOIN ingredient i ON i.id = l.item WHERE " +
            onlyThese("l.recipe_id", only) + " ORDER BY l.recipe_id, l.position",
        only);
    if (!lines)
        return lines.error();
    auto links = selectOnly<RecipeLinkRow>(
        store,
        "SELECT recipe_id, recipename FROM recipe_link WHERE " + onlyThese("recipe_id", only) +
            " ORDER BY recipe_id, position",
        only);
    if (!links)
        return links.error();
    std::vector<brazzly::recipeDetailsRows> details;
    details.reserve(found->size());
    std::unordered_map<int, std::size_t> at;
    for (auto& row : *found) {
        at[row.record.id] = details.size();
        details.push_back(std::move(row.record));
        details.back().items.emplace();
        details.back().recipelinks.emplace();
    }
    for (auto& row : *lines) {
        if (auto place = at.find(row.recipe_id); place != at.end())
            details[place->second].items->push_back(std::move(row.line));
    }
    for (auto& row : *links) {
        if (auto place = at.find(row.recipe_id); place != at.end())
            details[place->second].recipelinks->push_back(std::move(row.link));
    }
    return details;
}

platform::Result<std::vector<brazzly::recipeMap>> CatalogueStore::categoryLists(const Only& only)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return selectOnly<brazzly::recipeMap>(
        lease->store(),
        "SELECT r.id, cr.category_id AS cat_id, cr.recorder, cr.hidden "
        "FROM category_recipe cr JOIN recipe r ON r.id = cr.recipe_id WHERE " +
            onlyThese("cr.category_id", only) + " ORDER BY cr.category_id, cr.position, cr.recipe_id",
        only);
}

platform::Result<std::vector<brazzly::recipeMap>> CatalogueStore::cookingTimeLists(const Only& only)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return selectOnly<brazzly::recipeMap>(
        lease->store(),
        "SELECT r.id, ct.id AS cat_id, 0 AS recorder, 0 AS hidden "
        "FROM cooking_time ct JOIN recipe r ON r.total_time BETWEEN ct.from_minutes AND ct.to_minutes "
        "WHERE " + onlyThese("ct.id", only) +
            " AND r.id IN (SELECT recipe_id FROM category_recipe WHERE hidden = 0) "
            "ORDER BY ct.id, r.total_time, r.name",
        only);
}

platform::Result<std::vector<brazzly::recipeMap>> CatalogueStore::listEntries(const std::vector<int>& recipes)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return selectOnly<brazzly::recipeMap>(
        lease->store(), "SELECT id, name, image, thumbnail FROM recipe WHERE " + onlyThese("id", recipes), recipes);
}

platform::Result<std::vector<int>> CatalogueStore::categoriesOf(const std::vector<int>& recipes)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return idsOf(lease->store(),
                 "SELECT DISTINCT category_id AS id FROM category_recipe WHERE recipe_id IN "
                 "(SELECT value FROM json_each(?1))",
                 recipes);
}

platform::Result<std::vector<int>> CatalogueStore::cookingTimesOf(const std::vector<int>& recipes)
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

platform::Result<CatalogueStore::Changes> CatalogueStore::changesSince(std::int64_t known)
{
    auto current = version();
    if (!current)
        return current.error();
    Changes changes;
    changes.version = *current;
    if (known < 0 || known > *current) {
        changes.everything = true;
        return changes;
    }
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
    // One row for every version counted; fewer means the log was cut or
    // the file was changed by something that only counts.
    if (static_cast<std::int64_t>(rows->size()) != *current - known) {
        changes.everything = true;
        return changes;
    }
    std::unordered_set<int> recipes;
    std::unordered_set<int> categories;
    for (const ChangeRow& row : *rows) {
        if (row.what == "picture")
            continue;
        if (!belongsToARecipe(row.what) || !row.has_recipe) {
            changes.everything = true;
            return changes;
        }
        addOnce(changes.recipes, recipes, row.recipe_id);
        if (row.has_category)
            addOnce(changes.categories, categories, row.category_id);
    }
    return changes;
}

platform::Status CatalogueStore::forgetChangesUpTo(std::int64_t version)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return lease->store().execute("DELETE FROM catalogue_change WHERE version <= ?", {version});
}

platform::Result<std::vector<std::string>> CatalogueStore::recipeNames()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<NameRow>("SELECT name FROM recipe ORDER BY id");
    if (!rows)
        return rows.error();
    std::vector<std::string> names;
    for (auto& row : *rows)
        names.push_back(std::move(row.name));
    return names;
}

platform::Result<std::vector<std::string>> CatalogueStore::contentPages()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<PageRow>("SELECT DISTINCT page FROM content_row ORDER BY page");
    if (!rows)
        return rows.error();
    std::vector<std::string> pages;
    for (auto& row : *rows)
        pages.push_back(std::move(row.page));
    return pages;
}

platform::Result<std::int64_t> CatalogueStore::version()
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
